#include "kelvanor-desk/lap_table/lap_menu.hpp"

#include "files_panel/outing_menu.hpp"
#include "kelvanor-desk/files_panel/upload_preparation.hpp"
#include "kelvanor-desk/orsolt_cloud/local_upload.hpp"
#include "kelvanor-desk/orsolt_cloud/upload_file_pick.hpp"
#include "kelvanor-desk/track_editor/track_from_lap.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

bool create_track_from_lap(const LapHandle& lap, kui::Window& window, kui::App& app) {
    const auto data = lap_data(app, lap);
    // Recorded and live laps are drawn from their own samples; anything else has no path.
    const auto* recorded = dynamic_cast<const telemetry::Lap*>(data.get());
    if (!recorded)
        return false;
    (void)open_track_editor_on_lap(*recorded, window, app);
    return true;
}

orsolt::ui::PopupMenu lap_context_menu(orsolt::ui::PopupMenu menu, LapHandle lap,
                                       const kui::App& app) {
    menu = with_last_icon(
        std::move(menu).item(lap_menu_export, false, false,
                             [lap](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                                 export_with_dialog(lap, w.handle(), a);
                             }),
        "icons/figma-download.svg");
    // A lap whose data cannot be read now has nothing to export for the upload; a lap goes up
    // with the current track's file, as an outing does, so it waits for a saved current track.
    const bool upload_enabled =
        lap_data(app, lap) && upload_track_file(app) && cloud_upload_ready(app);
    menu = with_last_icon(
        std::move(menu).item(lap_menu_upload, false, !upload_enabled,
                             [lap](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                                 upload_loaded_lap(local_upload_subject(a, lap), w, a);
                             }),
        "icons/figma-cloud-upload.svg");
    return with_last_icon(
        std::move(menu).item(lap_menu_create_track, false, false,
                             [lap](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                                 (void)create_track_from_lap(lap, w, a);  // unreadable: nothing
                             }),
        "icons/figma-track.svg");
}

}  // namespace kelvanor::desk
