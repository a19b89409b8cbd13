/*
 * Records the lap selection as boundaries, outing ids and row numbers, then rebuilds it on the
 * outings that replace the old ones. capture_selection_plan takes the plan while the old laps are
 * still selected, and same_selection_plan tells whether two plans agree. carried_row_count says
 * how many rows a policy carries, and carry_selection_row adds one row per call to a
 * CarriedSelection that the caller keeps between calls. Rows are appended as they come, so the
 * order of the calls sets the order of the new entries.
 */
#include "kelvanor-desk/files_panel/track_selection_carry.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace {

using application::ApplicationError;
using application::ErrorCode;

std::optional<LapBoundaries> boundaries_of(const kui::App& app, const LapHandle& lap) {
    // Two different absences: nullopt marks an optimal lap, which has no boundaries, while default
    // boundaries stand for a recorded lap whose data is gone. carry_row looks for an optimal lap
    // only in the first case.
    if (lap.kind != SelectedLapKind::recorded_or_live_lap)
        return std::nullopt;
    auto data = lap_data(app, lap);
    const auto* recorded = dynamic_cast<const telemetry::Lap*>(data.get());
    if (!recorded)
        return LapBoundaries{};
    return LapBoundaries{.start = recorded->start, .end = recorded->end};
}

double overlap(const LapBoundaries& a, const LapBoundaries& b) {
    // Negative when the laps lie apart and zero when they only touch: 10 to 20 against 20 to 30
    // gives 0, against 15 to 30 gives 5.
    return std::min(a.end, b.end) - std::max(a.start, b.start);
}

std::optional<std::size_t> find_lap(const LapBoundaries& old, const ReplacementOuting& outing,
                                    TrackSelectionPolicy policy) {
    const auto& laps = outing.boundaries;
    if (policy == TrackSelectionPolicy::preserve_exact) {
        auto it = std::find(laps.begin(), laps.end(), old);
        if (it == laps.end())
            return std::nullopt;
        return static_cast<std::size_t>(it - laps.begin());
    }
    std::optional<std::size_t> best;
    double best_overlap = 0;
    for (std::size_t i = 0; i < laps.size(); ++i) {
        const double shared = overlap(old, laps[i]);
        // Starting from zero with a strict comparison leaves out laps that merely touch, and on a
        // tie the earlier lap wins. An old lap from 10 to 20 beside new ones from 0 to 13 and 13
        // to 25 shares 3 and 7, so the second is taken.
        if (shared > best_overlap) {
            best_overlap = shared;
            best = i;
        }
    }
    return best;
}

std::expected<LapHandle, ApplicationError> carry_row(
    const PlanLap& row, const std::vector<ReplacementOuting>& outings,
    const std::optional<kui::Entity<OptimalLapEntity>>& global_optimal,
    TrackSelectionPolicy policy) {
    auto conflict = [](const char* message) {
        return std::unexpected(ApplicationError::make(ErrorCode::conflict, message));
    };
    // A row without an outing can only be the optimal lap across all outings, so this is settled
    // before the search, which needs an outing id.
    if (!row.outing) {
        if (!global_optimal)
            return conflict(no_equivalent_optimal_message);
        return LapHandle::of_optimal(*global_optimal, std::nullopt);
    }
    auto outing = std::find_if(outings.begin(), outings.end(), [&](const ReplacementOuting& o) {
        return o.outing.id() == *row.outing;
    });
    if (outing == outings.end())
        return conflict(selected_outing_removed_message);
    if (row.lap) {
        auto index = find_lap(*row.lap, *outing, policy);
        if (!index)
            return conflict(selected_boundaries_changed_message);
        return LapHandle::of_lap(outing->laps[*index], outing->outing);
    }
    if (!outing->has_optimal || !outing->optimal)
        return conflict(no_equivalent_optimal_message);
    return LapHandle::of_optimal(*outing->optimal, outing->outing);
}

bool same_number(double a, double b) {
    // Two plans with a NaN offset in the same row therefore count as different, even when one is a
    // copy of the other.
    return a == b;  // NaN is unequal to everything, itself included
}

bool same_plan_lap(const PlanLap& a, const PlanLap& b) {
    return a.lap == b.lap && a.outing == b.outing && a.color == b.color &&
           same_number(a.time_offset_seconds, b.time_offset_seconds) &&
           same_number(a.distance_offset_meters, b.distance_offset_meters);
}

}  // namespace

bool same_selection_plan(const TrackSelectionPlan& a, const TrackSelectionPlan& b) {
    return a.reference == b.reference && a.index == b.index && a.secondary == b.secondary &&
           a.laps.size() == b.laps.size() &&
           std::equal(a.laps.begin(), a.laps.end(), b.laps.begin(), same_plan_lap);
}

std::expected<TrackSelectionPlan, ApplicationError> capture_selection_plan(const kui::App& app) {
    TrackSelectionPlan plan;
    const SelectedLaps& laps = app.read(app.global<SelectedLapsEntity>().entity);
    const std::optional<LapHandle> highlighted = highlighted_lap(laps);
    const auto holds = [](const std::optional<LapHandle>& role, const SelectedLapEntry& entry) {
        return role && role->same_lap(entry.lap);
    };
    for (const SelectedLapEntry& entry : laps.entries) {
        // The size before the push is the index this entry is about to get, so the roles have to
        // be noted before push_back. One entry may hold several roles.
        if (holds(laps.reference, entry))
            plan.reference = plan.laps.size();
        if (holds(highlighted, entry))
            plan.index = plan.laps.size();
        if (holds(laps.fullscreen, entry))
            plan.secondary = plan.laps.size();
        plan.laps.push_back(
            {.lap = boundaries_of(app, entry.lap),
             .color = entry.color_index,
             .time_offset_seconds = entry.time_offset_seconds,
             .distance_offset_meters = entry.distance_offset_meters,
             .outing = entry.lap.outing ? std::optional(entry.lap.outing->id()) : std::nullopt});
    }
    // A role whose lap is in no entry could not be expressed as a row number, so the capture fails
    // instead of dropping the role silently.
    if ((laps.reference && !plan.reference) || (highlighted && !plan.index) ||
        (laps.fullscreen && !plan.secondary))
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, unselected_role_message));
    return plan;
}

std::size_t carried_row_count(const TrackSelectionPlan& plan, TrackSelectionPolicy policy) {
    return policy == TrackSelectionPolicy::clear ? 0 : plan.laps.size();
}

std::expected<void, ApplicationError> carry_selection_row(
    const TrackSelectionPlan& plan, std::size_t i, const std::vector<ReplacementOuting>& outings,
    const std::optional<kui::Entity<OptimalLapEntity>>& global_optimal, TrackSelectionPolicy policy,
    CarriedSelection& carried) {
    // at() throws for a row past the end; carried_row_count gives the bound to loop to.
    const PlanLap& row = plan.laps.at(i);
    auto handle = carry_row(row, outings, global_optimal, policy);
    if (!handle) {
        // Following the laps drops what has no counterpart; an exact carry refuses.
        if (policy == TrackSelectionPolicy::follow_overlap)
            return {};
        return std::unexpected(handle.error());
    }
    // A role goes with its row's new lap, also to one that another row selected already.
    if (plan.reference == i)
        carried.reference = *handle;
    if (plan.index == i)
        carried.highlighted = *handle;
    if (plan.secondary == i)
        carried.fullscreen = *handle;
    // The first row to reach a new lap decides its color and offsets; a later one still hands over
    // its roles above but adds no entry.
    const bool twice = std::any_of(carried.entries.begin(), carried.entries.end(),
                                   [&](const auto& e) { return e.lap.same_lap(*handle); });
    if (twice)
        return {};  // two old laps inside one new lap select it once
    carried.entries.push_back({.lap = *handle,
                               .color_index = row.color,
                               .time_offset_seconds = row.time_offset_seconds,
                               .distance_offset_meters = row.distance_offset_meters});
    return {};
}

}  // namespace kelvanor::desk
