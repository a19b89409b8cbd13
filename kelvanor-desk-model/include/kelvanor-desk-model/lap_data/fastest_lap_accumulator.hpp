#pragma once
// The fastest regular lap of a walk over laps, kept as the laps go by: how the loaded outings
// together choose their fastest lap.

#include <optional>
#include <utility>

#include "telemetry-lib/laps/lap_type.hpp"

namespace kelvanor::desk {

// Whether a lap of `type` lasting `duration_s` takes the place of the fastest lap held so far,
// which lasts `held_s` (none before the first regular lap). Only regular laps count: in- and
// out-laps are partial, a live lap still grows and an optimal lap is made of the others. A lap
// replaces the held one only when strictly shorter, so of equal laps the earlier stays; a held lap
// without a real duration (NaN) gives way to the next one that has one, and a NaN never replaces a
// number.
bool replaces_fastest_lap(std::optional<double> held_s, telemetry::LapType type, double duration_s);

// Keeps, of the laps offered in walk order, the fastest regular lap, as whatever the caller names
// a lap by (the lap itself, or its outing and lap handles).
template <class Candidate>
class FastestLapAccumulator {
  public:
    // Moves from `candidate` only when it becomes the lap held.
    void offer(telemetry::LapType type, double duration_s, Candidate&& candidate) {
        if (!replaces_fastest_lap(held_s_, type, duration_s))
            return;
        fastest_ = std::move(candidate);
        held_s_ = duration_s;
    }

    // None while no regular lap was offered.
    std::optional<Candidate> take() && { return std::move(fastest_); }

  private:
    std::optional<Candidate> fastest_{};
    std::optional<double> held_s_{};
};

}  // namespace kelvanor::desk
