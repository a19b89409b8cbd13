#include "kelvanor-desk/lap_table/lap_menu.hpp"

#include "files_panel/outing_menu.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/upload_preparation.hpp"
#include "kelvanor-desk/orsolt_cloud/local_upload.hpp"
#include "kelvanor-desk/track_editor/track_from_outing.hpp"
#include "telemetry-lib/laps/lap_clipping.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

bool create_track_from_lap(const LapHandle& lap, kui::App& app) {
    auto data = lap_data(app, lap);
    if (!data)
        return false;
    const std::string name = default_export_file_name(app, lap).value_or("Track");
    auto clipped = telemetry::clip_to_file(*data, name, data->attached_names(), std::nullopt);
    if (!clipped)
        return false;
    auto track = track_from_outing(**clipped, name);
    if (!track)
        return false;
    track_state::set_track(CurrentTrack{.track = std::move(track)}, false, false, app);
    return true;
}

orsolt::ui::PopupMenu lap_context_menu(orsolt::ui::PopupMenu menu, LapHandle lap,
                                       const kui::App& app) {
    return std::move(menu)
        .item(lap_menu_export, false, false,
              [lap](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                  export_with_dialog(lap, w.handle(), a);
              })
        // A lap whose data cannot be read now has nothing to export for the upload.
        .item(lap_menu_upload, false, !lap_data(app, lap) || !cloud_upload_ready(app),
              [lap](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                  upload_loaded_lap(local_upload_subject(a, lap), w, a);
              })
        .item(lap_menu_create_track, false, false,
              [lap](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                  (void)create_track_from_lap(lap, a);  // an unreadable lap creates nothing
              });
}

}  // namespace kelvanor::desk
