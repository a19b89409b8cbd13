#pragma once
// Opening the settings for a window: the settings window installs its opener as an app-wide
// value; without one, asking for the settings does nothing.

#include <cstdint>
#include <functional>

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

struct SettingsOpener {
    std::function<void(kui::Window&, kui::App&)> open;
    // Opens the settings without choosing a tab, their Page tab for one workspace page (by its
    // view's entity id).
    std::function<void(std::uint64_t page, kui::Window&, kui::App&)> open_for_page{};
};

// Opens the settings for the window, without choosing a tab.
void open_settings(kui::Window& window, kui::App& app);
// Opens the settings without choosing a tab, their Page tab configured for that workspace page;
// the plain settings without such an opener.
void open_settings_for_page(std::uint64_t page, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
