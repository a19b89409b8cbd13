#pragma once
// Re-finding the laps of a live source for a new track within an execution slice. The replay
// runs the live outing's lap tracker over the samples received so far in steps of at most 256
// positions and reads the clock before every step, so a slice that runs out stops it between two
// steps; it keeps what it found and can be advanced again. On its way it keeps the tracker as it
// stood at the outing's sealed samples: installed into the outing, that is the outing's sealed lap
// state, and the outing tracks its mutable tail (at most 2048 samples) on from there.
//
// Request thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kelvanor-worker/execution_time.hpp"
#include "telemetry-lib/live/live_outing.hpp"

namespace kelvanor::worker {

class LiveReplay {
  public:
    static constexpr std::uint64_t step_positions = 256;
    enum class State : std::uint8_t { Active, Inactive };

    // The replay of the outing's laps against `track` (or, without one, its recorded finish
    // point). Without either there is nothing to track: the replay is inactive and only moves
    // its cursor.
    static LiveReplay over(const telemetry::LiveOuting& outing, telemetry::TrackHandle track);

    // True once the cursor has reached `target`; false when the clock passed `deadline` before a
    // step (an instant equal to the deadline is still in time).
    bool advance_within(std::uint64_t target, ExecutionTime deadline,
                        const std::function<ExecutionTime()>& now = execution_now);

    // Hands the laps tracked up to the sealed samples to the outing; nothing changes (and
    // nothing is returned) while the replay has not reached them.
    std::optional<telemetry::LiveFrameOutcome> install_into(telemetry::LiveOuting& outing) &&;

    State state() const { return tracker_ ? State::Active : State::Inactive; }
    std::uint64_t cursor() const { return cursor_; }
    const std::vector<telemetry::LapPtr>& produced() const { return produced_; }

  private:
    LiveReplay(std::optional<telemetry::GapLapTracker> tracker, std::uint64_t sealed);
    void track_to(std::uint64_t position);

    std::optional<telemetry::GapLapTracker> tracker_;
    std::uint64_t cursor_ = 0;
    std::vector<telemetry::LapPtr> produced_;
    std::uint64_t sealed_target_ = 0;
    std::optional<telemetry::GapLapTracker> sealed_tracker_;  // once the cursor reached it
    std::size_t sealed_laps_ = 0;
};

}  // namespace kelvanor::worker
