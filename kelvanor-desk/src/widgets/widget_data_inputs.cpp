/*
 * Turns the app's cursor and lap handles into the plain inputs that the widget data records are
 * written from. An axis becomes its name and unit, and a lap becomes its identity, display name
 * and place in the selection. The lap-handle overload looks the lap up and passes a selected one
 * to the overload for selection entries.
 */
#include "kelvanor-desk/widgets/widget_data_inputs.hpp"

#include "kelvanor-desk-model/state/lap_identities.hpp"

namespace kelvanor::desk {

CursorInput cursor_input(CursorAxis axis, double value) {
    switch (axis) {
        case CursorAxis::time:
            return {.axis = "time", .unit = "s", .value = value};
        case CursorAxis::distance:
            return {.axis = "distance", .unit = "m", .value = value};
        case CursorAxis::track_distance:
            break;
    }
    return {.axis = "track_distance", .unit = "m", .value = value};
}

LapRecordInput lap_record_input(const kui::App& app, const SelectedLaps& selection,
                                const SelectedLapEntry& entry) {
    return {.selection_colour = entry.color_index,
            .identity = lap_identity(app, entry.lap),
            .name = lap_display_name(app, entry.lap),
            .reference = selection.reference && selection.reference->same_lap(entry.lap)};
}

LapRecordInput lap_record_input(const kui::App& app, const SelectedLaps& selection,
                                const LapHandle& lap) {
    // A lap outside the selection gets no colour and is never marked as the reference, as
    // selection.reference is not consulted for it.
    if (const SelectedLapEntry* selected = selection.find(lap.id()))
        return lap_record_input(app, selection, *selected);
    return {.selection_colour = std::nullopt,
            .identity = lap_identity(app, lap),
            .name = lap_display_name(app, lap),
            .reference = false};
}

}  // namespace kelvanor::desk
