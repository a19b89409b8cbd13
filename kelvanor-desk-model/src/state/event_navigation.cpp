/*
 * Turns a moment in one source's telemetry into a lap and a position on it, and moves the shared
 * cursor there. The lookup walks the outings supplied by a workspace hook. The jump builds on that
 * lookup: inside one cursor update it converts the position to a value on the cursor's axis, adds
 * the offset the lap has in the selection, and passes on the lap's own time as well.
 */
#include "kelvanor-desk-model/state/event_navigation.hpp"

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"

namespace kelvanor::desk {
namespace {

// A missing global and an unset hook both count as no outings, so callers need no separate check.
std::vector<kui::Entity<LoadedOuting>> loaded_outings(const kui::App& app) {
    const auto* hooks = app.try_global<WorkspaceHooks>();
    return hooks && hooks->loaded_outings ? hooks->loaded_outings(app)
                                          : std::vector<kui::Entity<LoadedOuting>>{};
}

// The lap's offset on the cursor's axis while it is selected; 0 otherwise and on track distance.
double selected_offset(const kui::App& app, kui::EntityId lap, CursorAxis axis) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (selection == nullptr || axis == CursorAxis::track_distance)
        return 0;
    for (const SelectedLapEntry& entry : selection->entity.read(app).entries)
        if (entry.lap.id() == lap)
            return axis == CursorAxis::time ? entry.time_offset_seconds
                                            : entry.distance_offset_meters;
    return 0;
}

}  // namespace

std::optional<EventLap> find_event_lap(const application::Uuid& source, double event_time,
                                       const kui::App& app) {
    for (const kui::Entity<LoadedOuting>& outing : loaded_outings(app)) {
        const LoadedOuting& loaded = outing.read(app);
        if (loaded.source != source || !loaded.telemetry)
            continue;
        // An outing of the right source that gives no index for this time ends the whole search,
        // while one whose laps all miss the index lets the search go on to the next outing.
        const auto index = loaded.telemetry->fractional_index_at_time(event_time);
        if (!index)
            return std::nullopt;
        for (const kui::Entity<RevisionedLap>& lap : loaded.laps) {
            const auto& snapshot = lap.read(app).lap;
            if (!snapshot || !*snapshot)
                continue;
            const auto start = (*snapshot)->locate(0);
            if (!start)
                continue;
            // Both indices count along the outing, so their difference is the position within the
            // lap: index 1250.5 with a lap start of 1200 gives 50.5. Both ends are inclusive, so
            // an event on a shared boundary goes to whichever lap is listed first.
            const double position = *index - start->index;
            if (position >= 0 && position <= (*snapshot)->length())
                return EventLap{.lap = lap, .outing = outing, .position = position};
        }
    }
    return std::nullopt;
}

bool jump_to_event(const application::Uuid& source, double event_time, kui::App& app) {
    const auto found = find_event_lap(source, event_time, app);
    const auto* cursor = app.try_global<CursorEntity>();
    if (!found || cursor == nullptr)
        return false;
    const auto& snapshot = found->lap.read(app).lap;
    if (!snapshot || !*snapshot)
        return false;
    const telemetry::LapView& lap = **snapshot;
    return app.update(cursor->entity, [&](CursorState& state, CursorContext& cx) {
        // A lap may have no value on the current axis at this position. The cursor then switches
        // to time, and the value is computed again below because state.axis may have changed.
        if (!lap_value_on(lap, state.axis, found->position))
            set_axis(state, cx, CursorAxis::time);
        const auto value = lap_value_on(lap, state.axis, found->position);
        if (!value)
            return false;
        // Read only once the axis is settled, since the offset is in seconds or metres depending
        // on it. A lap value of 42.0 s with a time offset of 1.5 s puts the cursor at 43.5.
        const double offset = selected_offset(app, found->lap.id(), state.axis);
        jump_to_lap_point(state, cx, offset + *value, found->lap.id(),
                          lap.time_at(found->position).value_or(0.0));
        return true;
    });
}

}  // namespace kelvanor::desk
