#pragma once
// The menu of a loaded outing (a right-click on its header): configure its channels, export it,
// close it.

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "orsolt-ui/menu/popup_menu.hpp"

namespace kelvanor::desk {

inline constexpr const char* outing_menu_configure = "Configure Channels";
inline constexpr const char* outing_menu_export = "Export";
inline constexpr const char* outing_menu_close = "Close";

// Export asks for a destination through `choose_export_path` (the save dialog), which answers
// later on the UI thread; none (dismissed, or no save dialog installed) ends the export.
using ExportPathAnswer = std::function<void(std::optional<std::filesystem::path>)>;
using ChooseExportPath =
    std::function<void(const std::string& suggested_name, ExportPathAnswer answer, kui::App&)>;
struct OutingMenuHooks {
    ChooseExportPath choose_export_path;
};
void set_outing_menu_hooks(kui::App& app, OutingMenuHooks hooks);

orsolt::ui::PopupMenu outing_menu(orsolt::ui::PopupMenu menu, kui::Entity<LoadedOuting> outing,
                                  kui::WeakEntity<FilesPanel> panel, kui::Window& window,
                                  kui::App& app);

}  // namespace kelvanor::desk
