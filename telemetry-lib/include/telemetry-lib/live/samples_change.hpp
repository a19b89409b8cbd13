#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace kelvanor::telemetry {

// A closed range of sample positions.
struct PositionRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    friend bool operator==(const PositionRange&, const PositionRange&) = default;
};

// A sample whose values were corrected, and which channels changed.
struct CorrectedSample {
    std::uint64_t position = 0;
    std::vector<std::size_t> channels;

    friend bool operator==(const CorrectedSample&, const CorrectedSample&) = default;
};

using ChangedRows = std::variant<PositionRange, CorrectedSample>;

// What one frame changed in a live file.
struct SamplesChange {
    std::vector<ChangedRows> rows;
    std::map<std::size_t, PositionRange> channel_ranges;
    std::optional<PositionRange> timestamps;
    std::optional<PositionRange> distance;
    std::optional<PositionRange> position;
    std::optional<PositionRange> video;
    std::optional<PositionRange> segment_starts;
    std::uint64_t revision_before = 0;
    std::uint64_t revision_after = 0;

    // Rows concatenated, ranges widened to their hull, the revisions of the
    // first change before and of the second after.
    void merge(const SamplesChange& later);

    friend bool operator==(const SamplesChange&, const SamplesChange&) = default;
};

// The first position a list of changed rows touches (an appended range counts
// from its first row), or nothing for an empty list.
std::optional<std::uint64_t> min_required_count(const std::vector<ChangedRows>& rows);

// The hull of a range and a position.
void widen(std::optional<PositionRange>& range, std::uint64_t position);
void widen(std::optional<PositionRange>& range, const std::optional<PositionRange>& other);

}  // namespace kelvanor::telemetry
