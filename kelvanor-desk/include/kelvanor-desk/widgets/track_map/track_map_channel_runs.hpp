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
// whether it is the first or the last piece of its run (the lap's ends, or a break in the
// recording). Pieces of one run that are not drawn leave the others their places: a drawn piece
// after one that is not is no first piece, yet starts apart from the piece drawn before it.
struct ChannelPiece {
    Vec2 from{};
    Vec2 to{};
    std::uint8_t bucket = 0;
    bool first_in_run = true;
    bool last_in_run = true;
};
using ChannelPieces = std::vector<ChannelPiece>;

// The lap's samples along `path` (one point per sample) cut into at most 8192 pieces, shared
// among its runs (the stretches between the path's breaks; a sample without a channel value
// breaks nothing): a piece runs from its first sample to the one that closes it and carries the
// first finite value of the series among its samples before that. A piece without a value the
// scale can show or without both positions is left out.
ChannelPieces lap_channel_pieces(const LapPath& path, const traces::LapSeries& series,
                                 ValueRange range, bool logarithmic);

}  // namespace kelvanor::desk::widgets
