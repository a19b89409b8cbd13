#pragma once
// Per-sample data of a lap read at the lap's sample positions where a mask takes them: positions,
// headings and discontinuity flags. The positions and the mask are walked together and the walk
// ends with the shorter; every taken position gives exactly one entry, absent (or false) where
// it cannot be read, so the output lines up with the taken positions.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::desk::traces {

std::vector<std::optional<telemetry::Point>> collect_masked_positions(
    const telemetry::LapView& lap, const telemetry::SamplePositions& positions,
    std::span<const std::uint8_t> mask);

std::vector<std::optional<double>> collect_masked_headings(
    const telemetry::LapView& lap, const telemetry::SamplePositions& positions,
    std::span<const std::uint8_t> mask);

// True only at a whole, non-negative file sample index that the file marks as a discontinuity.
std::vector<bool> collect_masked_discontinuities(const telemetry::LapView& lap,
                                                 const telemetry::SamplePositions& positions,
                                                 std::span<const std::uint8_t> mask);

}  // namespace kelvanor::desk::traces
