#pragma once
// The change record of a lap that its outing replaced, from which the views take what to
// compute again.

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::desk {

// A changed part of an outing's data: samples [start, end), or one sample position.
struct SampleRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};
using ChangedSegment = std::variant<SampleRange, std::uint64_t>;

// Why the outing replaces the lap (0-4, the outing's own numbering) and what changed.
struct OutingUpdate {
    std::uint8_t reason = 0;
    std::optional<std::vector<ChangedSegment>> segments{};
};

LapChangeRange lap_change_for_replacement(const OutingUpdate& update,
                                          const telemetry::LapView& old_lap,
                                          const telemetry::LapView& new_lap);

}  // namespace kelvanor::desk
