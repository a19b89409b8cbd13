#include "telemetry-lib/laps/segment_channels.hpp"

#include <algorithm>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr double segment_time_tolerance = 1e-6;

// Each requested channel's first occurrence in the segment's list, matched on name and system.
std::vector<SegmentChannel> resolve_channels(const std::vector<ChannelName>& requested,
                                             const TelemetryFile& segment) {
    const std::vector<ChannelName> names = segment.channels();
    std::vector<SegmentChannel> resolved(requested.size());
    for (std::size_t i = 0; i < requested.size(); ++i) {
        auto match = std::find(names.begin(), names.end(), requested[i]);
        if (match != names.end())
            resolved[i] = {true, static_cast<std::uint32_t>(match - names.begin())};
    }
    return resolved;
}

}  // namespace

SegmentPositions SegmentPositions::of_times(std::vector<double> times, std::vector<bool> keep) {
    SegmentPositions positions;
    positions.times = std::move(times);
    positions.keep = std::move(keep);
    return positions;
}

SegmentPositions SegmentPositions::of_range(double base, std::uint64_t first, std::uint64_t end,
                                            std::vector<bool> keep) {
    SegmentPositions positions;
    positions.base = base;
    positions.first = first;
    positions.end = std::max(first, end);
    positions.is_range = true;
    positions.keep = std::move(keep);
    return positions;
}

SegmentLookup lap_segment_lookup(const LapView& lap) {
    return [&lap](double position) { return lap.locate(position); };
}

SegmentLookup timed_segment_lookup(std::vector<TimedSegment> segments) {
    return [segments = std::move(segments)](double time) -> std::optional<FileLocation> {
        for (const TimedSegment& segment : segments) {
            if (time >= segment.start - segment_time_tolerance &&
                time <= segment.end + segment_time_tolerance)
                return FileLocation{segment.file, std::clamp(time, segment.start, segment.end)};
        }
        return std::nullopt;
    };
}

SegmentChannelResolver::SegmentChannelResolver(std::vector<ChannelName> requested,
                                               SegmentPositions positions, SegmentLookup lookup,
                                               SegmentTable& table)
    : requested_(std::move(requested)),
      positions_(std::move(positions)),
      lookup_(std::move(lookup)),
      table_(table) {}

std::optional<double> SegmentChannelResolver::next_kept_position() {
    const std::size_t count = positions_.is_range
                                  ? static_cast<std::size_t>(positions_.end - positions_.first)
                                  : positions_.times.size();
    const std::size_t limit = std::min(count, positions_.keep.size());
    while (cursor_ < limit) {
        const std::size_t at = cursor_++;
        if (!positions_.keep[at])
            continue;
        if (!positions_.is_range)
            return positions_.times[at];
        return positions_.base + static_cast<double>(positions_.first + at);
    }
    return std::nullopt;
}

std::size_t SegmentChannelResolver::entry_for(const FileHandle& segment) {
    for (std::size_t i = 0; i < table_.size(); ++i) {
        if (table_[i].segment == segment)
            return i;
    }
    table_.push_back({segment, resolve_channels(requested_, *segment)});
    return table_.size() - 1;
}

std::optional<SegmentItem> SegmentChannelResolver::next_segment_item() {
    const std::optional<double> position = next_kept_position();
    if (!position)
        return std::nullopt;
    const std::optional<FileLocation> located = lookup_(*position);
    if (!located || !located->file)
        return SegmentItem{};
    return SegmentItem{true, entry_for(located->file), located->index};
}

}  // namespace kelvanor::telemetry
