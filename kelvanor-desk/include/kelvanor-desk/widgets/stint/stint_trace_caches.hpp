#pragma once
// The caches of the stint widget's trace view. The prepared traces are the point lists a paint
// draws (per lap group, channel and lap, in stint x, thinned to about four points per pixel
// column of the lap's visible part); they are reused while the graph's width in whole pixels,
// the visible range and the laps' series stay the same, so a repaint for the pointer thins
// nothing. A lap at most 1024 pixels wide is thinned from a 2048-column decimation of its whole
// series kept per channel and lap, made again only when the lap's series changed.
//
// The view replaces its caches with empty ones whenever what it draws changes; the old ones,
// which may hold large point lists, are released on a background thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kelvanor-desk/widgets/stint/stint_layout.hpp"
#include "kelvanor-desk/widgets/stint/stint_scales.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk::widgets {

struct StintFrame;

inline constexpr std::size_t whole_lap_columns = 2048;

// The series a cache entry was made from. It holds the series weakly, so a series freed and
// replaced by another at the same address (a recomputed channel of the same length, say) is
// never taken for the old one; no series while the lap's is not loaded.
struct StintSeriesIdentity {
    std::weak_ptr<const void> held;
    friend bool operator==(const StintSeriesIdentity& a, const StintSeriesIdentity& b) {
        return !a.held.owner_before(b.held) && !b.held.owner_before(a.held);
    }
};

// A lap's series, by the points it was drawn from.
// There is one key per channel, lap group and lap, so the keys also fix the shape of the point
// lists: a frame with other groups or laps never reuses lists made for another.
struct StintSeriesKey {
    std::uint64_t lap = 0;
    std::size_t group = 0;
    std::size_t pair = 0;
    StintSeriesIdentity series;
    std::size_t points = 0;
    friend bool operator==(const StintSeriesKey&, const StintSeriesKey&) = default;
};

struct StintDecimation {
    StintSeriesIdentity series;
    std::size_t points = 0;
    std::vector<StintPoint2> thinned;  // lap-local x
};

struct StintPreparedTraces {
    long width_px = 0;
    StintRange visible{};
    std::vector<StintSeriesKey> keys;
    // [group][pair][lap]: the lap's points in stint x; empty for a lap with nothing visible.
    std::vector<std::vector<std::vector<std::vector<StintPoint2>>>> points;
};

struct StintTraceCaches {
    std::unordered_map<std::uint64_t, StintDecimation> decimation;
    std::optional<StintPreparedTraces> prepared;
    std::uint64_t thinnings = 0;  // how many prepared traces were built (for tests)
};

// The prepared traces of the frame for the visible range and width, from the caches when they
// still fit; replaced point lists are released on a background thread of `app`.
const StintPreparedTraces& prepare_stint_traces(const StintFrame& frame, StintRange visible,
                                                float width_px, StintTraceCaches& caches,
                                                kui::App& app);

// Hands the caches to a background thread that only releases them.
void release_on_background(StintTraceCaches caches, kui::App& app);

}  // namespace kelvanor::desk::widgets
