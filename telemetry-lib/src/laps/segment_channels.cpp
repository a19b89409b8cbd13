/*
 * Turns the kept positions of a lap into file locations, one per call of next_segment_item, and
 * collects each file met along with the places of the requested channels in it. The lookup
 * function decides what a position means: a place in a lap, or a time in an optimal lap.
 */
#include "telemetry-lib/laps/segment_channels.hpp"

#include <algorithm>

#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {
namespace {

// Each requested channel's first occurrence in the segment's list, matched on name and system.
std::vector<SegmentChannel> resolve_channels(const std::vector<ChannelName>& requested,
                                             const TelemetryFile& segment) {
    const std::vector<ChannelName> names = segment.channels();
    std::vector<SegmentChannel> resolved(requested.size());
    for (std::size_t i = 0; i < requested.size(); ++i) {
        const auto match = std::find(names.begin(), names.end(), requested[i]);
        if (match != names.end()) {
            // A channel that the file lacks keeps its default entry, so results line up with the
            // request by index.
            resolved[i] = {true, static_cast<std::uint32_t>(match - names.begin())};
        }
    }
    return resolved;
}

}  // namespace

SegmentLookup lap_segment_lookup(const LapView& lap) {
    // The lap is captured by reference and must outlive the returned function; the same holds for
    // the optimal lap below.
    return [&lap](double position) { return lap.locate(position); };
}

SegmentLookup optimal_lap_time_lookup(const OptimalLap& lap) {
    return [&lap](double time) -> std::optional<FileLocation> {
        const auto at = lap.locate_piece_at_time(time);
        if (!at) {
            return std::nullopt;
        }
        return lap.pieces[at->piece]->locate(at->source_position);
    };
}

// Holds references to positions, keep and table, so the caller must keep them alive.
SegmentChannelResolver::SegmentChannelResolver(std::vector<ChannelName> requested,
                                               const SamplePositions& positions,
                                               const std::vector<bool>& keep, SegmentLookup lookup,
                                               SegmentTable& table)
    : requested_(std::move(requested)),
      positions_(positions),
      keep_(keep),
      lookup_(std::move(lookup)),
      table_(table) {}

// With keep set to false, true, false, true, successive calls return positions 1 and 3, then
// nothing.
std::optional<double> SegmentChannelResolver::next_kept_position() {
    const std::size_t limit = std::min(positions_.size(), keep_.size());
    while (cursor_ < limit) {
        const std::size_t at = cursor_++;
        if (keep_[at]) {
            return positions_.at(at);
        }
    }
    return std::nullopt;
}

std::size_t SegmentChannelResolver::entry_for(const FileHandle& segment) {
    for (std::size_t i = 0; i < table_.size(); ++i) {
        // Compares the files themselves, not the handles, so two handles to equal files share one
        // entry.
        if (*table_[i].segment == *segment) {
            return i;
        }
    }
    table_.push_back({segment, resolve_channels(requested_, *segment)});
    return table_.size() - 1;
}

std::optional<SegmentItem> SegmentChannelResolver::next_segment_item() {
    const std::optional<double> position = next_kept_position();
    if (!position) {
        return std::nullopt;
    }
    const std::optional<FileLocation> located = lookup_(*position);
    if (!located || !located->file) {
        // A position without a file still yields an item, as an empty optional would signal the
        // end.
        return SegmentItem{};
    }
    return SegmentItem{true, entry_for(located->file), located->index};
}

}  // namespace kelvanor::telemetry
