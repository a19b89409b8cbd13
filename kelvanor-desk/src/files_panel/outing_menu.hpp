#pragma once
// The menu of a loaded outing (a right-click on its header): export it, upload it, configure its
// channels, create a track from it, extend it by a later recording of the same outing,
// disconnect it while it receives live, close it.

#include "kelvanor-desk/files_panel/export_job.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "orsolt-ui/menu/popup_menu.hpp"

namespace kelvanor::desk {

inline constexpr const char* outing_menu_configure = "Configure Channels";
inline constexpr const char* outing_menu_export = "Export";
inline constexpr const char* outing_menu_upload = "Upload Outing";
inline constexpr const char* outing_menu_create_track = "Create Track from File";
inline constexpr const char* outing_menu_extend = "Extend by";
inline constexpr const char* outing_menu_disconnect = "Disconnect";
inline constexpr const char* outing_menu_close = "Close";
// What a refused Disconnect of a live outing says.
inline constexpr const char* live_disconnect_refused_text =
    "The live connection changed. Retry after its pending update finishes.";
// What Configure Channels says, and does nothing else, while a live outing still receives.
inline constexpr const char* live_channels_note =
    "Channel definitions come from the live device. Configure this outing after the live session "
    "finishes.";

// The other outings this one can be extended by, in panel order: recordings of the same outing
// that start no earlier than its end, with the same channels.
std::vector<kui::Entity<LoadedOuting>> extend_candidates(const kui::Entity<LoadedOuting>& outing,
                                                         const FilesPanel& panel,
                                                         const kui::App& app);
// Appends the candidate's data on the background executor; the outing takes the result only
// while its data is still what was extended, then its laps are detected again. A failure is an
// error notification "Couldn't extend file: ...".
void extend_outing(const kui::Entity<LoadedOuting>& outing,
                   const kui::Entity<LoadedOuting>& candidate, kui::WindowHandle window,
                   kui::App& app);

// The export dialog: the kinds of file the target can be written as ("Export File" for an
// outing, "Export Lap" for a lap), then the save dialog for the destination of the chosen kind.
void export_with_dialog(ExportTarget target, kui::WindowHandle window, kui::App& app);

inline constexpr const char* no_export_option_message = "No export option selected";
inline constexpr const char* export_dialog_confirm_id = "export-dialog-confirm";

// Whether the outing's file, or the lap's outing, has video attached.
bool export_target_has_video(const kui::App& app, const ExportTarget& target);

// The menu with its last entry drawn with the icon at `icon_path` ("icons/<name>.svg").
orsolt::ui::PopupMenu with_last_icon(orsolt::ui::PopupMenu menu, const char* icon_path);

orsolt::ui::PopupMenu outing_menu(orsolt::ui::PopupMenu menu, kui::Entity<LoadedOuting> outing,
                                  kui::WeakEntity<FilesPanel> panel, kui::Window& window,
                                  kui::App& app);

}  // namespace kelvanor::desk
