#pragma once
// A source made of several segments (an optimal lap's pieces, say), each a telemetry file of
// its own. Reading a set of channels at many positions of such a source finds each position's
// segment and resolves the channels in that segment once, so the caller reads values by index
// without searching channel lists again.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"

namespace kelvanor::telemetry {

struct OptimalLap;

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

// Finds the segment holding a position of the source and the position within it.
using SegmentLookup = std::function<std::optional<FileLocation>(double)>;

// The source's own lookup: a lap's positions located in the files it reads.
SegmentLookup lap_segment_lookup(const LapView& lap);

// The lookup by time: an optimal lap's times, each found in its piece through segment_at_time
// (within 1e-6 of the lap's ends, clamped into the piece) and located in that piece's file.
// Its items are those of the lookup by position: the piece's file, and the fractional sample
// index there. The lap must outlive the lookup.
SegmentLookup optimal_lap_time_lookup(const OptimalLap& lap);

class SegmentChannelResolver {
  public:
    // Walks the positions whose keep flag is set (lap positions, or lap times for the lookup
    // by time); they end where either list ends. The table is the caller's: its entries stay
    // valid for reading values during and after the walk.
    SegmentChannelResolver(std::vector<ChannelName> requested, const SamplePositions& positions,
                           const std::vector<bool>& keep, SegmentLookup lookup,
                           SegmentTable& table);

    // The next kept position's item, or nothing once the positions are exhausted.
    std::optional<SegmentItem> next_segment_item();

  private:
    std::optional<double> next_kept_position();
    std::size_t entry_for(const FileHandle& segment);

    std::vector<ChannelName> requested_;
    const SamplePositions& positions_;
    const std::vector<bool>& keep_;
    SegmentLookup lookup_;
    SegmentTable& table_;
    std::size_t cursor_ = 0;
};

}  // namespace kelvanor::telemetry
