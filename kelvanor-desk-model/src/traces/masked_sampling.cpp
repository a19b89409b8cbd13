/*
 * Reads positions, headings or discontinuity flags from a lap at the sample positions a mask
 * selects. The three public functions differ in the reader they hand to collect, which walks
 * positions and mask together, locates each selected position in the lap and stores what the
 * reader returns. A position without a file still yields an entry, so the results stay in step
 * with the selected positions.
 */
#include "kelvanor-desk-model/traces/masked_sampling.hpp"

#include <cmath>
#include <limits>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk::traces {
namespace {

using telemetry::FileLocation;

// Calls `read` with the file location of every taken position (none outside the lap).
template <class Entry, class Read>
std::vector<Entry> collect(const telemetry::LapView& lap,
                           const telemetry::SamplePositions& positions,
                           std::span<const std::uint8_t> mask, Read read) {
    std::vector<Entry> entries;
    // The shorter of the two sets the length; whatever the longer one has beyond it is ignored.
    const std::size_t steps = std::min(positions.size(), mask.size());
    for (std::size_t i = 0; i < steps; ++i) {
        // Skipped steps leave no placeholder: mask {1, 0, 1} gives two entries, for positions 0
        // and 2.
        if (mask[i] == 0)
            continue;
        entries.push_back(read(lap.locate(positions.at(i))));
    }
    return entries;
}

// Expects an index that is neither negative nor NaN, as the cast is undefined for those; the
// caller filters them out first.
std::uint64_t saturated_index(double index) {
    constexpr double past_last = 18446744073709551616.0;  // 2^64
    return index >= past_last ? std::numeric_limits<std::uint64_t>::max()
                              : static_cast<std::uint64_t>(index);
}

}  // namespace

std::vector<std::optional<telemetry::Point>> collect_masked_positions(
    const telemetry::LapView& lap, const telemetry::SamplePositions& positions,
    std::span<const std::uint8_t> mask) {
    return collect<std::optional<telemetry::Point>>(
        lap, positions, mask, [](const std::optional<FileLocation>& at) {
            return at && at->file ? at->file->position_at_index(at->index) : std::nullopt;
        });
}

std::vector<std::optional<double>> collect_masked_headings(
    const telemetry::LapView& lap, const telemetry::SamplePositions& positions,
    std::span<const std::uint8_t> mask) {
    return collect<std::optional<double>>(
        lap, positions, mask, [](const std::optional<FileLocation>& at) {
            return at && at->file ? at->file->heading_at_index(at->index) : std::nullopt;
        });
}

std::vector<bool> collect_masked_discontinuities(const telemetry::LapView& lap,
                                                 const telemetry::SamplePositions& positions,
                                                 std::span<const std::uint8_t> mask) {
    return collect<bool>(lap, positions, mask, [](const std::optional<FileLocation>& at) {
        // A fractional index such as 12.5 lies between samples and counts as no discontinuity. The
        // negated comparison also turns NaN away, while infinity passes and is saturated below.
        if (!at || !at->file || !(at->index >= 0.0) || std::floor(at->index) != at->index)
            return false;
        return at->file->is_discontinuity(saturated_index(at->index));
    });
}

}  // namespace kelvanor::desk::traces
