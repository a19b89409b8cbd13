#include "telemetry-lib/laps/lap_segments.hpp"

#include <cmath>
#include <limits>

namespace kelvanor::telemetry {

namespace {

constexpr double past_last_index = 18446744073709551616.0;  // 2^64

// A negative or undefined position is sample 0; one past the index range saturates.
std::uint64_t whole_index(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= past_last_index)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// Whether the segment holds samples first .. last; counted from the segment's first sample, so
// that neither a segment at the end of the index range nor a saturated last sample wraps around.
bool segment_holds(const OutingSegment& segment, std::uint64_t first, std::uint64_t last) {
    return segment.first_sample <= first && last >= segment.first_sample &&
           last - segment.first_sample < segment.file->sample_count();
}

}  // namespace

std::uint64_t segment_source_of(const TelemetryFile& file) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(file.storage().get()));
}

Lap rebase_lap(const Lap& lap, FileHandle file, std::uint64_t offset) {
    Lap moved = lap;
    const auto shift = static_cast<double>(offset);
    moved.file = std::move(file);
    moved.start -= shift;
    moved.end -= shift;
    // A confirmation before the segment's first sample has no place on it; subtracting would
    // wrap to a huge index.
    if (moved.confirmation && *moved.confirmation >= offset)
        *moved.confirmation -= offset;
    else
        moved.confirmation.reset();
    for (auto& sector : moved.sector_slots) {
        if (sector) {
            sector->start -= shift;
            sector->end -= shift;
        }
    }
    if (moved.projection) {
        moved.projection->first_index -= offset;
        moved.projection->next_index -= offset;
    }
    return moved;
}

LapPtr narrow_lap_onto_segment(const std::vector<OutingSegment>& segments, const LapPtr& lap) {
    if (!lap || !lap->file)
        return lap;
    const std::uint64_t source = segment_source_of(*lap->file);
    const std::uint64_t first = whole_index(std::floor(lap->start));
    const std::uint64_t last = whole_index(std::ceil(lap->end));
    for (const OutingSegment& segment : segments)
        if (segment.file && segment.source == source && segment_holds(segment, first, last))
            return std::make_shared<const Lap>(
                rebase_lap(*lap, segment.file, segment.first_sample));
    return lap;
}

}  // namespace kelvanor::telemetry
