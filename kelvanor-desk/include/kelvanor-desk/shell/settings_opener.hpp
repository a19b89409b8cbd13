#pragma once
// Opening the settings for a window: the settings window installs its opener as an app-wide
// value; without one, asking for the settings does nothing.

#include <functional>

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

struct SettingsOpener {
    std::function<void(kui::Window&, kui::App&)> open;
};

// Opens the settings for the window, without choosing a tab.
void open_settings(kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
