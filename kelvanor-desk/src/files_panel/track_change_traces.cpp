/*
 * Collects the laps the traces will show after a track change and starts preparing their channel
 * data. pending_trace_laps reads the replacement outings, the panel and the carried selection into
 * one bundle, and begin_track_change_traces hands that bundle to the channel preparation. The two
 * share a map from lap id to LapHandle: a lap put on the reference, selected or available list is
 * also entered in the map, and the check made during preparation finds its handle there.
 */
#include "kelvanor-desk/files_panel/track_change_traces.hpp"

#include <algorithm>
#include <memory>

#include "kelvanor-desk-model/state/context_change.hpp"

namespace kelvanor::desk {
namespace {

// The kind is Recorded whichever handle comes in, so the id alone has to tell laps apart.
traces::TraceLap trace_lap_of(const LapHandle& lap) {
    return {.kind = traces::TraceLapKind::Recorded, .identity = lap.id()};
}

// A lap the carried selection holds sits at its offsets; any other at none, as the traces
// will read it once the change is installed.
traces::LapAlignment alignment_in(const CarriedSelection& carried, const LapHandle& lap) {
    // The first matching entry decides. If the selection holds lap A at 0.5 s and 12 m, asking for
    // A gives {0.5, 12}, and asking for an unselected lap C falls through to the empty alignment.
    for (const SelectedLapEntry& entry : carried.entries)
        if (entry.lap.same_lap(lap))
            return {.time = entry.time_offset_seconds, .distance = entry.distance_offset_meters};
    return {};
}

void add_prepared(traces::PreparedLaps& prepared, const LapHandle& lap,
                  const CarriedSelection& carried, const kui::App& app) {
    auto view = lap_data(app, lap);
    const auto revision = lap_version(app, lap);
    // A lap lacking a view or a version is left out without an error, so the caller cannot assume
    // that a lap it passed is in the map. A repeated id keeps the data added last.
    if (view && revision)
        prepared.insert_or_assign(lap.id(),
                                  traces::LapData{.view = std::move(view),
                                                  .revision = *revision,
                                                  .alignment = alignment_in(carried, lap)});
}

using LapHandles = std::unordered_map<std::uint64_t, LapHandle>;

traces::TraceLap listed(const LapHandle& lap, LapHandles& handles) {
    // A lap listed without this entry would later be refused as no longer available, because the
    // check knows only its id.
    handles.insert_or_assign(lap.id(), lap);
    return trace_lap_of(lap);
}

// Order and the enabled and closing flags come from the panel, the laps from the replacements.
// With panel order B, A, C, replacements for A and B, and B disabled, only A's laps are returned.
// Optimal laps are not listed here.
std::vector<traces::TraceLap> available_laps(
    const std::vector<ReplacementOuting>& outings,
    const std::vector<kui::Entity<LoadedOuting>>& panel_order, LapHandles& handles,
    const kui::App& app) {
    std::vector<traces::TraceLap> laps;
    for (const auto& entity : panel_order) {
        const LoadedOuting& outing = app.read(entity);
        if (!outing.enabled || outing.closing)
            continue;
        const auto replacement =
            std::find_if(outings.begin(), outings.end(),
                         [&](const ReplacementOuting& r) { return r.outing.id() == entity.id(); });
        if (replacement == outings.end())
            continue;
        for (const auto& lap : replacement->laps)
            laps.push_back(listed(LapHandle::of_lap(lap, entity), handles));
    }
    return laps;
}

}  // namespace

PendingTraceLaps pending_trace_laps(const std::vector<ReplacementOuting>& outings,
                                    const std::vector<kui::Entity<LoadedOuting>>& panel_order,
                                    const CarriedSelection& carried, const kui::App& app) {
    auto prepared = std::make_shared<traces::PreparedLaps>();
    // Disabled outings are prepared too: the enabled flag only limits the available list.
    for (const ReplacementOuting& outing : outings) {
        for (const auto& lap : outing.laps)
            add_prepared(*prepared, LapHandle::of_lap(lap, outing.outing), carried, app);
        if (outing.optimal)
            add_prepared(*prepared, LapHandle::of_optimal(*outing.optimal, outing.outing), carried,
                         app);
    }
    auto handles = std::make_shared<LapHandles>();
    auto selected = std::make_shared<std::vector<traces::TraceLap>>();
    for (const SelectedLapEntry& entry : carried.entries)
        selected->push_back(listed(entry.lap, *handles));
    PendingTraceLaps pending{.reference = std::nullopt,
                             .selected = std::move(selected),
                             .available = std::make_shared<const std::vector<traces::TraceLap>>(
                                 available_laps(outings, panel_order, *handles, app)),
                             .data = std::move(prepared)};
    if (carried.reference)
        pending.reference = listed(*carried.reference, *handles);
    // Handed over last, because the selected, available and reference laps are still being entered
    // through this pointer above; moving it sooner would leave it null for them.
    pending.handles = std::move(handles);
    return pending;
}

std::expected<traces::ChannelContextPreparation, application::ApplicationError>
begin_track_change_traces(const PendingTraceLaps& laps, kui::App& app) {
    // Laps outside the prepared data (the stage's optimal lap, a reference lap) are read as the
    // traces read them now, so each is checked again whenever a trace is about to warm it.
    traces::ContextLapCheck check =
        [handles = laps.handles,
         &app](const traces::TraceLap& lap) -> std::expected<void, application::ApplicationError> {
        // The closure shares ownership of the map, so the lookup works after the bundle is gone,
        // but it holds the app by reference, so the app must outlive the preparation.
        const auto found = handles->find(lap.identity);
        if (found == handles->end())
            return std::unexpected(application::ApplicationError::make(
                application::ErrorCode::conflict, lap_no_longer_available_message));
        return prepare_context_lap(found->second, app);
    };
    return traces::ChannelContextPreparation::begin(laps.reference, laps.selected, laps.available,
                                                    std::move(check), app, laps.data);
}

}  // namespace kelvanor::desk
