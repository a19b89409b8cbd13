/*
 * Leaves video fullscreen by clearing the selection's fullscreen lap, and returns whether there
 * was one to leave. Without a selection or a fullscreen lap it returns false, logging and changing
 * nothing.
 */
#include "kelvanor-desk-model/state/video_fullscreen.hpp"

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

bool leave_video_fullscreen(kui::App& app) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (!selection || !selection->entity.read(app).fullscreen)
        return false;
    telemetry::module_logger(video_panel_log_target)->info("exit fullscreen");
    app.update(selection->entity, [](SelectedLaps& laps, SelectionContext& cx) {
        set_fullscreen_lap(laps, cx, std::nullopt);
    });
    return true;
}

}  // namespace kelvanor::desk
