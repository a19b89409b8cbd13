#include "kelvanor-desk/files_panel/track_editing_lap.hpp"

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"

namespace kelvanor::desk {

namespace {

// An optimal lap is stitched from several laps' sectors: it has no recording of its own to lay
// over the outline.
telemetry::LapPtr selected_reference(const kui::App& app) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (!selection)
        return nullptr;
    const SelectedLaps& laps = selection->entity.read(app);
    if (!laps.reference || laps.reference->kind != SelectedLapKind::recorded_or_live_lap)
        return nullptr;
    return std::dynamic_pointer_cast<const telemetry::Lap>(lap_data(app, *laps.reference));
}

// A lap from finish to finish that grows no more; with sectors or not, it has its pedals and
// braking to lay over the outline.
telemetry::LapPtr first_complete_lap(const kui::App& app) {
    const auto panel = files_panel(app);
    if (!panel)
        return nullptr;
    for (const auto& outing : panel->read(app).outings) {
        if (!outing.read(app).enabled)
            continue;
        for (const auto& lap : outing.read(app).laps) {
            const RevisionedLap& state = lap.read(app);
            if (state.complete && state.lap && *state.lap &&
                (*state.lap)->kind.kind == telemetry::LapKind::RegularLap)
                return *state.lap;
        }
    }
    return nullptr;
}

}  // namespace

telemetry::LapPtr track_editing_lap(const kui::App& app) {
    if (auto reference = selected_reference(app))
        return reference;
    return first_complete_lap(app);
}

}  // namespace kelvanor::desk
