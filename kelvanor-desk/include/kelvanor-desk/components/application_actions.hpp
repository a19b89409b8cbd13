#pragma once
// The program's own window and application commands, dispatched from the application menu and
// the keyboard shortcuts. None carries data: each is built from any JSON value, ignoring it, and
// two of one type are equal.

#include <string_view>

#include "ui-framework/action.hpp"

namespace kui {
class App;
}  // namespace kui

namespace kelvanor::desk::actions {

struct Quit : kui::ActionOf<Quit> {
    static constexpr std::string_view action_name = "kelvanor::Quit";
};
struct HideApp : kui::ActionOf<HideApp> {
    static constexpr std::string_view action_name = "kelvanor::HideApp";
};
struct HideOtherApps : kui::ActionOf<HideOtherApps> {
    static constexpr std::string_view action_name = "kelvanor::HideOtherApps";
};
struct ShowAllApps : kui::ActionOf<ShowAllApps> {
    static constexpr std::string_view action_name = "kelvanor::ShowAllApps";
};
struct MinimizeWindow : kui::ActionOf<MinimizeWindow> {
    static constexpr std::string_view action_name = "kelvanor::MinimizeWindow";
};
struct ZoomWindow : kui::ActionOf<ZoomWindow> {
    static constexpr std::string_view action_name = "kelvanor::ZoomWindow";
};
struct ToggleFullScreen : kui::ActionOf<ToggleFullScreen> {
    static constexpr std::string_view action_name = "kelvanor::ToggleFullScreen";
};
struct OpenSettings : kui::ActionOf<OpenSettings> {
    static constexpr std::string_view action_name = "kelvanor::OpenSettings";
};

// Registers the eight actions by name, once per app.
void register_application_actions(kui::App& app);

}  // namespace kelvanor::desk::actions
