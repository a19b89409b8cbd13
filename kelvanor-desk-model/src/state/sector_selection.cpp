/*
 * Finds the start and end of a sector on the axis the cursor is using. On the track-distance axis
 * they come from the loaded track; on another axis they come from one lap's data, converted to
 * that axis. A missing piece on the way gives an empty result.
 */
#include "kelvanor-desk-model/state/sector_selection.hpp"

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"

namespace kelvanor::desk {
namespace {

std::optional<AxisRange> track_sector_range(const kui::App& app, std::size_t sector) {
    const auto* global = app.try_global<GlobalTrack>();
    if (!global || !global->track || !global->track->track)
        return std::nullopt;
    const telemetry::Track& track = *global->track->track;
    const auto boundaries = track.sector_distances();
    // Sector s runs from boundary s to s + 1, so both must exist. With 4 boundaries, sector 2 uses
    // entries 2 and 3, and sector 3 is refused.
    if (sector >= track.sectors().size() || !boundaries || sector + 1 >= boundaries->size())
        return std::nullopt;
    return AxisRange{(*boundaries)[sector], (*boundaries)[sector + 1]};
}

// The selection's reference lap while it is selected, else the live lap being followed.
std::optional<LapHandle> reference_lap(const kui::App& app) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (!selection)
        return std::nullopt;
    const SelectedLaps& laps = selection->entity.read(app);
    // The reference can name a lap that is not in the selection, and then it is passed over for
    // the live one.
    if (laps.reference && laps.contains(laps.reference->id()))
        return laps.reference;
    if (const auto* roles = app.try_global<LiveLapRoles>(); roles && roles->followed_lap) {
        // The followed lap also counts only when the selection holds it.
        if (const SelectedLapEntry* entry = laps.find(*roles->followed_lap))
            return entry->lap;
    }
    return std::nullopt;
}

std::optional<AxisRange> lap_sector_range(const kui::App& app, CursorAxis axis,
                                          std::size_t sector) {
    const auto lap = reference_lap(app);
    if (!lap)
        return std::nullopt;
    const auto data = lap_data(app, *lap);
    if (!data)
        return std::nullopt;
    const auto span = data->sector(sector);
    if (!span)
        return std::nullopt;
    const auto start = lap_value_on(*data, axis, span->start);
    const auto end = lap_value_on(*data, axis, span->end);
    if (!start || !end)
        return std::nullopt;
    return AxisRange{*start, *end};
}

}  // namespace

std::optional<AxisRange> sector_range(const kui::App& app, std::size_t sector) {
    const auto* cursor = app.try_global<CursorEntity>();
    if (!cursor)
        return std::nullopt;
    const CursorAxis axis = cursor->entity.read(app).axis;
    if (axis == CursorAxis::track_distance)
        return track_sector_range(app, sector);
    return lap_sector_range(app, axis, sector);
}

}  // namespace kelvanor::desk
