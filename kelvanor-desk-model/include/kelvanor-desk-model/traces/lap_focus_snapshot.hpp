#pragma once
// Which lap is in focus for computations that read a second lap (script aggregations with
// channel inputs): the focused lap, its comparison offsets, the reference lap when one is set,
// and the mode of the trace that asks. A trace keeps its own copy, taken whenever it adopts the
// selection's reference lap, so that what it computed and the focus it is keyed by agree until
// it catches up with the selection.

#include <cstdint>
#include <optional>

#include "kelvanor-desk-model/traces/trace_environment.hpp"

namespace kelvanor::desk::traces {

// The two kinds of focused lap, or none (every other field of the snapshot is then empty).
enum class LapFocusKind : std::uint8_t { recorded_or_live = 0, optimal = 1, none = 2 };

struct FocusedLap {
    // The lap's identity split in two halves, as aggregate lookups key laps.
    std::uint32_t identity_first = 0;
    std::uint32_t identity_second = 0;
    TraceLap source{};
    LapAlignment span{};  // the lap's offsets as the selection holds them
    friend bool operator==(const FocusedLap&, const FocusedLap&) = default;
};

struct LapFocusSnapshot {
    LapFocusKind kind = LapFocusKind::none;
    FocusedLap focused{};
    std::optional<FocusedLap> reference{};
    std::uint8_t mode = 0;
    friend bool operator==(const LapFocusSnapshot&, const LapFocusSnapshot&) = default;
};

FocusedLap focused_lap(TraceLap lap, LapAlignment span);

// A copy of `focus` with the given mode: with no focus only the kind and the mode are kept.
LapFocusSnapshot focus_copy(const LapFocusSnapshot& focus, std::uint8_t mode);

}  // namespace kelvanor::desk::traces
