#pragma once
// What a resume of following reads of the planned selection before it commits: every live lap
// grouped under its live outing (at most four outings, each with laps already published) with
// the revision it had, and every recorded lap with its data revision. Gathered once, privately,
// from the planned entries; checked again at every later step, so that a lap that closed, was
// re-cut or moved on past what its history keeps fails the resume instead of being shown half
// prepared.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"

namespace kelvanor::desk::live_telemetry {

inline constexpr std::size_t follow_live_source_limit = 4;

struct FollowLiveLapInput {
    kui::WeakEntity<RevisionedLap> lap;
    std::uint64_t revision = 0;
};

struct FollowLiveSourceInput {
    kui::WeakEntity<LoadedOuting> outing;
    std::vector<FollowLiveLapInput> laps;
};

struct FollowRecordedLapInput {
    LapHandle lap;
    std::optional<std::uint64_t> revision;  // none for an optimal lap, which has no data revision
};

struct FollowInputs {
    std::vector<FollowLiveSourceInput> live;
    std::vector<FollowRecordedLapInput> recorded;
};

// Walks the planned entries in order; the first lap that cannot be prepared ends the walk with
// its refusal.
std::expected<FollowInputs, application::ApplicationError> gather_follow_inputs(
    const std::vector<SelectedLapEntry>& planned, const kui::App& app);

// Whether the gathered laps still stand as they were gathered; a live lap that only grew passes.
std::expected<void, application::ApplicationError> check_follow_inputs(const FollowInputs& inputs,
                                                                       const kui::App& app);

// How a live lap changed since a revision: it only grew, it was cut anew (its ends moved), or
// its history no longer reaches back that far.
enum class LiveLapHistory : std::uint8_t { grew, recut, forgotten };
LiveLapHistory check_live_lap_history(const RevisionedLap& lap, std::uint64_t revision);

}  // namespace kelvanor::desk::live_telemetry
