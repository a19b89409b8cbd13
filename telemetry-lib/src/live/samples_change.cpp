/*
 * Tracks which sample positions a series of live changes touched. Ranges include both ends, widen
 * grows one to the smallest range covering both inputs, and merge uses it to fold a later change
 * into an earlier one.
 */
#include "telemetry-lib/live/samples_change.hpp"

#include <algorithm>

namespace kelvanor::telemetry {

void widen(std::optional<PositionRange>& range, std::uint64_t position) {
    widen(range, PositionRange{position, position});
}

// An absent range adds nothing. Joining 3..5 with 9..9 gives 3..9, so the result can cover
// positions that did not change.
void widen(std::optional<PositionRange>& range, const std::optional<PositionRange>& other) {
    if (!other) {
        return;
    }
    if (!range) {
        range = other;
        return;
    }
    range->first = std::min(range->first, other->first);
    range->last = std::max(range->last, other->last);
}

// Returns the lowest position touched by any entry, or nothing for an empty list.
std::optional<std::uint64_t> min_required_count(const std::vector<ChangedRows>& rows) {
    std::optional<std::uint64_t> smallest;
    for (const ChangedRows& entry : rows) {
        const std::uint64_t first = std::holds_alternative<CorrectedSample>(entry)
                                        ? std::get<CorrectedSample>(entry).position
                                        : std::get<PositionRange>(entry).first;
        smallest = smallest ? std::min(*smallest, first) : first;
    }
    return smallest;
}

void SamplesChange::merge(const SamplesChange& later) {
    rows.insert(rows.end(), later.rows.begin(), later.rows.end());
    for (const auto& [channel, range] : later.channel_ranges) {
        std::optional<PositionRange> hull;
        if (auto found = channel_ranges.find(channel); found != channel_ranges.end()) {
            hull = found->second;
        }
        // Starts from an empty hull for a channel not seen before, so hull holds a value
        // afterwards in either case.
        widen(hull, range);
        channel_ranges[channel] = *hull;
    }
    widen(timestamps, later.timestamps);
    widen(distance, later.distance);
    widen(position, later.position);
    widen(video, later.video);
    widen(segment_starts, later.segment_starts);
    // The later revision wins without a comparison, so changes must be merged in the order they
    // happened.
    revision_after = later.revision_after;
}

}  // namespace kelvanor::telemetry
