#pragma once
// A source made of several segments (an optimal lap's pieces, a recording split in files), each a
// telemetry file of its own. Reading a set of channels at many positions of such a source finds
// each position's segment and resolves the channels in that segment once, so the caller reads
// values by index without searching channel lists again.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"

namespace kelvanor::telemetry {

// Where one requested channel sits in a segment's channel list.
struct SegmentChannel {
    bool present = false;
    std::uint32_t index = 0;
};

// A segment met so far, with the requested channels resolved in it (in the caller's order).
struct SegmentEntry {
    FileHandle segment;
    std::vector<SegmentChannel> channels;
};

using SegmentTable = std::vector<SegmentEntry>;

// One kept position: its segment's entry in the table and the position within that segment.
// A position no segment holds is not found (entry and position 0).
struct SegmentItem {
    bool found = false;
    std::size_t entry = 0;
    double position = 0.0;
};

// The positions to read: a list of times, or the indices [first, end) read as base + index.
// Each position has a keep flag; a position whose flag is false is skipped, and the positions
// end where either list ends.
struct SegmentPositions {
    std::vector<double> times;
    double base = 0.0;
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    bool is_range = false;
    std::vector<bool> keep;

    static SegmentPositions of_times(std::vector<double> times, std::vector<bool> keep);
    static SegmentPositions of_range(double base, std::uint64_t first, std::uint64_t end,
                                     std::vector<bool> keep);
};

// Finds the segment holding a position of the source and the position within it.
using SegmentLookup = std::function<std::optional<FileLocation>(double)>;

// The source's own lookup: a lap's positions located in the files it reads.
SegmentLookup lap_segment_lookup(const LapView& lap);

// A segment covering [start, end] of the source's time.
struct TimedSegment {
    FileHandle file;
    double start = 0.0;
    double end = 0.0;
};

// The lookup by time: the first segment whose interval holds the time within 1e-6 at either
// end, with the time clamped into that interval as the position within the segment.
SegmentLookup timed_segment_lookup(std::vector<TimedSegment> segments);

class SegmentChannelResolver {
  public:
    // The table is the caller's: entries stay valid for reading values after the pass.
    SegmentChannelResolver(std::vector<ChannelName> requested, SegmentPositions positions,
                           SegmentLookup lookup, SegmentTable& table);

    // The next kept position's item, or nothing once the positions are exhausted.
    std::optional<SegmentItem> next_segment_item();

  private:
    std::optional<double> next_kept_position();
    std::size_t entry_for(const FileHandle& segment);

    std::vector<ChannelName> requested_;
    SegmentPositions positions_;
    SegmentLookup lookup_;
    SegmentTable& table_;
    std::size_t cursor_ = 0;
};

}  // namespace kelvanor::telemetry
