/*
 * Gathers the laps a planned selection reads and later tells whether they still match.
 * gather_follow_inputs sorts the planned laps into recorded ones and live ones grouped by outing,
 * noting revisions as it goes; check_follow_inputs compares those notes with the current state.
 * The two kinds are held to different rules: a recorded lap must keep its revision, while a live
 * lap still being recorded may grow, as long as its change history shows no cut since the noted
 * revision.
 */
#include "kelvanor-desk/live_telemetry/follow_inputs.hpp"

#include <algorithm>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using application::ApplicationError;
using application::ErrorCode;

constexpr std::uint64_t retry_ms = 250;
// The change kinds a lap's owner records when the lap's end moved or its kind changed, and when
// the lap was rebuilt whole.
constexpr std::uint8_t recut_change_kind = 3;
constexpr std::uint8_t reset_change_kind = 4;

ApplicationError conflict(const char* message) {
    return ApplicationError::make(ErrorCode::conflict, message);
}

// Unlike a conflict, this refusal carries a retry delay, for states that may pass without the plan
// being wrong.
ApplicationError busy(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, retry_ms);
}

bool lap_record_exists(const LapHandle& lap) {
    return lap.kind == SelectedLapKind::optimal_lap ? lap.optimal.upgrade().has_value()
                                                    : lap.recorded.upgrade().has_value();
}

// The live outing the lap belongs to; none for a lap of a recorded outing.
std::optional<kui::Entity<LoadedOuting>> live_outing_of(const LapHandle& lap, const kui::App& app) {
    // A lap without an outing, one whose outing has closed and one whose outing has no live link
    // all count as recorded here.
    if (!lap.outing)
        return std::nullopt;
    const auto outing = lap.outing->upgrade();
    if (!outing || live_link(app, *outing) == nullptr)
        return std::nullopt;
    return outing;
}

// Adds the lap to its outing's group, creating the group on the outing's first lap. The source
// limit and the pending publication are therefore tested once per outing: with four groups
// present, a lap of a fifth outing is refused, but further laps of those four still join.
std::expected<void, ApplicationError> add_live_lap(FollowInputs& inputs, const LapHandle& lap,
                                                   const kui::Entity<LoadedOuting>& outing,
                                                   const kui::App& app) {
    if (lap.kind == SelectedLapKind::optimal_lap)
        return std::unexpected(
            busy("Prepared live selection currently requires regular live laps."));
    const auto record = lap.recorded.upgrade();
    if (!record || !record->read(app).lap)
        return std::unexpected(conflict("A live lap closed."));
    auto source = std::ranges::find_if(
        inputs.live, [&](const FollowLiveSourceInput& s) { return s.outing.id() == outing.id(); });
    if (source == inputs.live.end()) {
        if (inputs.live.size() == follow_live_source_limit)
            return std::unexpected(busy("Live selection currently supports four live sources."));
        if (live_link(app, outing)->controller.publication_pending())
            return std::unexpected(busy("Live lap publication is pending."));
        inputs.live.push_back({.outing = outing.downgrade(), .laps = {}});
        // push_back may have moved the elements, so the iterator from the search is no longer
        // usable.
        source = std::prev(inputs.live.end());
    }
    const RevisionedLap& state = record->read(app);
    source->laps.push_back({.lap = record->downgrade(), .revision = state.revision});
    return {};
}

std::expected<void, ApplicationError> add_recorded_lap(FollowInputs& inputs, const LapHandle& lap,
                                                       const kui::App& app) {
    if (auto ready = prepare_context_lap(lap, app); !ready)
        return std::unexpected(std::move(ready.error()));
    // Left empty for an optimal lap, which check_follow_inputs then tests for existence alone.
    std::optional<std::uint64_t> revision;
    if (lap.kind == SelectedLapKind::recorded_or_live_lap)
        if (const auto record = lap.recorded.upgrade())
            revision = record->read(app).revision;
    inputs.recorded.push_back({.lap = lap, .revision = revision});
    return {};
}

std::expected<void, ApplicationError> check_live_lap(const FollowLiveLapInput& input,
                                                     const kui::App& app) {
    const auto lap = input.lap.upgrade();
    if (!lap)
        return std::unexpected(conflict("A live lap closed."));
    const RevisionedLap& state = lap->read(app);
    if (state.revision == input.revision)
        return {};
    const auto moved_on = busy(
        "Live mutation history advanced beyond the prepared snapshot. Retry with current data.");
    // A finished lap whose revision moved is refused even if it only grew; growth is accepted just
    // for laps still being recorded.
    if (state.complete)
        return std::unexpected(moved_on);
    switch (check_live_lap_history(state, input.revision)) {
        case LiveLapHistory::grew:
            return {};
        case LiveLapHistory::recut:
            return std::unexpected(conflict("A live lap was repartitioned during preparation."));
        case LiveLapHistory::forgotten:
            break;
    }
    return std::unexpected(moved_on);
}

}  // namespace

// Judges what happened to a lap after the given revision, which needs an unbroken history from the
// next change on. With revision 5 noted and the lap now at 8, change 6 must still be present; if
// the oldest one kept is 7, the answer is forgotten. A revision at or above the lap's own gives
// forgotten too, so callers handle equality first. Scanning from the found change to the end
// relies on the history being in revision order.
LiveLapHistory check_live_lap_history(const RevisionedLap& lap, std::uint64_t revision) {
    const auto first = std::ranges::find_if(
        lap.history, [&](const LapChange& change) { return change.revision == revision + 1; });
    if (revision >= lap.revision || first == lap.history.end())
        return LiveLapHistory::forgotten;
    // Merged kinds rank a growth above a cut, so each change is looked at on its own.
    const bool recut = std::any_of(first, lap.history.end(), [](const LapChange& change) {
        // The range is compared as well as the kind, so a change going from 120 to 100 counts as a
        // cut whatever its kind says.
        return change.range.kind == recut_change_kind || change.range.kind == reset_change_kind ||
               change.range.after < change.range.before;
    });
    return recut ? LiveLapHistory::recut : LiveLapHistory::grew;
}

// Stops at the first lap that can't be used and returns its error, with no partial result. Live
// groups stand in the order their outings first appear: laps A1, B1, A2 give group A with A1 and
// A2, then group B with B1. The frozen context is later matched to this order.
std::expected<FollowInputs, ApplicationError> gather_follow_inputs(
    const std::vector<SelectedLapEntry>& planned, const kui::App& app) {
    FollowInputs inputs;
    for (const SelectedLapEntry& entry : planned) {
        if (!lap_record_exists(entry.lap))
            return std::unexpected(conflict("A selected lap closed."));
        const auto live = live_outing_of(entry.lap, app);
        auto added = live ? add_live_lap(inputs, entry.lap, *live, app)
                          : add_recorded_lap(inputs, entry.lap, app);
        if (!added)
            return std::unexpected(std::move(added.error()));
    }
    return inputs;
}

// Reads current state without changing the inputs, so it can be repeated at each step and again at
// commit. The noted revisions are not moved forward, so a live lap's growth is always measured
// from the moment of gathering.
std::expected<void, ApplicationError> check_follow_inputs(const FollowInputs& inputs,
                                                          const kui::App& app) {
    for (const FollowRecordedLapInput& recorded : inputs.recorded) {
        const bool exists = lap_record_exists(recorded.lap);
        const auto record = recorded.lap.recorded.upgrade();
        const bool same =
            !recorded.revision || (record && record->read(app).revision == *recorded.revision);
        if (!exists || !same)
            return std::unexpected(conflict("A recorded lap changed during live preparation."));
    }
    for (const FollowLiveSourceInput& source : inputs.live) {
        const auto outing = source.outing.upgrade();
        if (!outing || live_link(app, *outing) == nullptr)
            return std::unexpected(conflict("A prepared live outing closed."));
        for (const FollowLiveLapInput& lap : source.laps)
            if (auto unchanged = check_live_lap(lap, app); !unchanged)
                return unchanged;
    }
    return {};
}

}  // namespace kelvanor::desk::live_telemetry
