#pragma once
// The Settings dialog of the main window: a row of tabs and the chosen tab's content. General
// shows the updater's status with "Check for updates" and the keyboard shortcuts with their
// current chords; the other tabs belong to their own settings.

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

enum class SettingsTab : std::uint8_t {
    general,
    satellite_view,
    assistants,
    script_settings,
    page
};

inline constexpr std::string_view settings_dialog_title = "Settings";
inline constexpr std::string_view check_for_updates_button_id = "settings-check-for-updates";

std::string_view settings_tab_label(SettingsTab tab);

// The dialog while it is open in a window: its tab and the kit's id of its dialog.
struct OpenSettingsWindow {
    SettingsTab tab = SettingsTab::general;
    std::uint64_t kit_dialog = 0;
};
// The open dialog of the window, none when it is closed.
std::optional<OpenSettingsWindow> open_settings_of(kui::Window& window, kui::App& app);
// Shows another tab of the open dialog; false when none is open.
bool show_settings_tab(SettingsTab tab, kui::Window& window, kui::App& app);
// Closes the open dialog (and the dialogs above it); false when none is open.
bool close_settings_window(kui::Window& window, kui::App& app);

// Opens the dialog on the tab.
void open_settings_window(SettingsTab tab, kui::Window& window, kui::App& app);
// Makes "open the settings" (the menu, the shortcut, a page's menu) open this dialog on General.
void install_settings_window(kui::App& app);

}  // namespace kelvanor::desk
