#pragma once
// The menu of a loaded outing (a right-click on its header): configure its channels, export it,
// close it.

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "orsolt-ui/menu/popup_menu.hpp"

namespace kelvanor::desk {

inline constexpr const char* outing_menu_configure = "Configure Channels";
inline constexpr const char* outing_menu_export = "Export";
inline constexpr const char* outing_menu_close = "Close";

// Export asks for a destination through `choose_export_path` (the save dialog); none ends it.
using ChooseExportPath = std::function<std::optional<std::filesystem::path>(
    const std::string& suggested_name, kui::Window&, kui::App&)>;
struct OutingMenuHooks {
    ChooseExportPath choose_export_path;
};
void set_outing_menu_hooks(kui::App& app, OutingMenuHooks hooks);

orsolt::ui::PopupMenu outing_menu(orsolt::ui::PopupMenu menu, kui::Entity<LoadedOuting> outing,
                                  kui::WeakEntity<FilesPanel> panel, kui::Window& window,
                                  kui::App& app);

}  // namespace kelvanor::desk
