#pragma once
// The coloured runs a lap is drawn in on a track map in the channel colour mode: stretches between
// samples of the lap's channel series, each in the palette bucket of its value.

#include <cstdint>
#include <vector>

#include "kelvanor-desk-model/traces/lap_series.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_geometry.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_value_range.hpp"

namespace kelvanor::desk::widgets {

// A stretch of a lap between two samples, in the palette bucket of its channel value, and
// whether it starts or ends a run of touching pieces (the lap's ends, or a gap in the recording).
struct ChannelPiece {
    Vec2 from{};
    Vec2 to{};
    std::uint8_t bucket = 0;
    bool first_in_run = true;
    bool last_in_run = true;
};
using ChannelPieces = std::vector<ChannelPiece>;

// The lap's series along `path` (one point per sample) cut into at most 8192 pieces, shared
// among its runs (the stretches between gaps of the series): a piece runs from its first sample
// to the one that closes it and carries the first finite value among its samples before that. A
// piece without a value or without both positions is left out, and a run of touching pieces ends
// there. A run that stops at a sample without a value still reaches that sample.
ChannelPieces lap_channel_pieces(const LapPath& path, const traces::LapSeries& series,
                                 ValueRange range, bool logarithmic);

}  // namespace kelvanor::desk::widgets
