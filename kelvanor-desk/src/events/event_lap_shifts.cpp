/*
 * Works out how far to shift each lap so that it lines up with a reference lap on the chosen axis.
 */
#include "kelvanor-desk/events/event_lap_shifts.hpp"

#include <algorithm>

#include "kelvanor-desk-model/lap_data/lap_axis_offset.hpp"

namespace kelvanor::desk {
namespace {

double offset_of(LapIdentity lap, telemetry::LapAxis axis,
                 std::span<const EventSelectionRecord> selection) {
    const auto record = std::find_if(selection.begin(), selection.end(),
                                     [&](const EventSelectionRecord& r) { return r.lap == lap; });
    // A lap that is not in the selection counts as having no offset.
    if (record == selection.end())
        return 0.0;
    return lap_axis_offset(axis, record->time_offset_seconds, record->distance_offset_meters);
}

}  // namespace

std::vector<double> event_lap_shifts(std::span<const LapIdentity> laps, LapIdentity reference,
                                     telemetry::LapAxis axis,
                                     std::span<const EventSelectionRecord> selection) {
    std::vector<double> shifts(laps.size(), 0.0);
    // A reference whose first part is 0 leaves the laps unshifted.
    if (reference.first == 0)
        return shifts;
    const double reference_offset = offset_of(reference, axis, selection);
    // With a reference offset of 2 and a lap offset of 0.5, the lap is shifted by 1.5; the
    // reference itself gets 0.
    for (std::size_t i = 0; i < laps.size(); ++i)
        shifts[i] = reference_offset - offset_of(laps[i], axis, selection);
    return shifts;
}

}  // namespace kelvanor::desk
