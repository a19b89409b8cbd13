/*
 * Turns the laps of a stint frame into thinned point lists for one visible range and one pixel
 * width, and keeps the result while nothing it depends on has changed. Two stages share
 * StintTraceCaches: a whole-lap thinning per lap and channel pair, which survives zooming and
 * panning, and the prepared traces, which hold for a single view. A request first compares its
 * keys with those of the prepared result, and on a mismatch thins the visible part of each lap
 * again, from the whole-lap copy where that is fine enough. Replaced results are handed to a
 * background task to be destroyed.
 */
#include "kelvanor-desk/widgets/stint/stint_trace_caches.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "kelvanor-desk/widgets/stint/stint_line_gaps.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::widgets {

namespace {

// A lap up to this wide on screen is thinned from its whole-lap copy, whose 2048 columns then
// still give at least two columns per pixel.
constexpr double widest_cached_lap_px = 1024.0;

// The pair number takes the top byte: lap 5 in pair 2 gives 0x0200000000000005. Pair numbers up to
// 255 keep the keys of one lap apart.
std::uint64_t decimation_key(std::uint64_t lap, std::size_t pair) {
    // Lap keys are entity ids, far below 2^56: the pair number fits above them.
    return lap ^ (static_cast<std::uint64_t>(pair) << 56);
}

// Laps whose series are still loading count too: while outings load, the groups and their laps
// change before any series arrives.
std::vector<StintSeriesKey> series_keys(const StintFrame& frame) {
    std::vector<StintSeriesKey> keys;
    for (std::size_t k = 0; k < frame.pairs.size(); ++k)
        for (std::size_t g = 0; g < frame.groups.size(); ++g)
            for (const StintDrawnLap& lap : frame.groups[g]) {
                const bool loaded = k < lap.points.size() && lap.points[k];
                // A series not yet loaded enters as null with 0 points, so its arrival changes the
                // key and the traces are prepared again.
                keys.push_back({.lap = lap.handle.id(),
                                .group = g,
                                .pair = k,
                                .series = {loaded ? lap.points[k] : nullptr},
                                .points = loaded ? lap.points[k]->size() : 0});
            }
    return keys;
}

std::vector<StintPoint2> lap_local(const traces::PointsSnapshot& points) {
    std::vector<StintPoint2> local;
    local.reserve(points->size());
    for (const auto& [x, y] : *points)
        local.push_back({x, y});
    return local;
}

// The whole lap at 2048 columns, made again when the lap's series changed.
const std::vector<StintPoint2>& whole_lap(const StintDrawnLap& lap, std::size_t pair,
                                          StintTraceCaches& caches) {
    const traces::PointsSnapshot& points = lap.points[pair];
    StintDecimation& entry = caches.decimation[decimation_key(lap.handle.id(), pair)];
    const StintSeriesIdentity series{points};
    // The point count is compared as well as the identity, because identity alone would not show
    // points added to the same series.
    if (entry.series == series && entry.points == points->size())
        return entry.thinned;
    std::vector<StintPoint2> local = lap_local(points);
    entry.series = series;
    entry.points = points->size();
    // Thinning needs a range of positive width. A lap with a single point, or whose last x is not
    // past its first, is kept as it is.
    if (local.size() >= 2 && local.back().x > local.front().x)
        entry.thinned =
            thin_trace_points(local, local.front().x, local.back().x, whole_lap_columns);
    else
        entry.thinned = std::move(local);
    return entry.thinned;
}

std::vector<StintPoint2> visible_points(const StintDrawnLap& lap, std::size_t pair,
                                        StintRange visible, double units_per_px,
                                        StintTraceCaches& caches) {
    const traces::PointsSnapshot& points = lap.points[pair];
    // A lap that only touches the edge of the window still counts as visible, since both
    // comparisons are strict.
    if (!points || points->empty() || !lap.span.present || lap.span.end < visible.first ||
        lap.span.start > visible.second)
        return {};
    const double part_start = std::max(lap.span.start, visible.first);
    const double part_end = std::min(lap.span.end, visible.second);
    // One column per pixel of the visible part, rounded up and never 0. At 2 units per pixel, a
    // part from 300 to 501 spans 100.5 pixels and gets 101 columns.
    const auto columns =
        static_cast<std::size_t>(std::max(1.0, std::ceil((part_end - part_start) / units_per_px)));
    // Undoes the lap's placement on the stint axis, x * scale + offset, so the scale must not be
    // zero. With scale 2 and offset 100, position 300 is lap position 100.
    const double from = (part_start - lap.span.offset) / lap.span.scale;
    const double to = std::max((part_end - lap.span.offset) / lap.span.scale, from + 1e-9);
    const bool cached =
        2.0 * (lap.span.end - lap.span.start) / units_per_px <= 2.0 * widest_cached_lap_px;
    std::vector<StintPoint2> kept =
        cached ? thin_trace_points(whole_lap(lap, pair, caches), from, to, columns)
               : thin_trace_points(lap_local(points), from, to, columns);
    for (StintPoint2& p : kept)
        p.x = p.x * lap.span.scale + lap.span.offset;
    return kept;
}

// In track distance a lap's samples jump where its recording skips part of the track: the line
// breaks (a point that is not a number) before a point that far from the previous one.
std::vector<StintPoint2> with_gap_breaks(std::vector<StintPoint2> points, double threshold) {
    std::vector<StintPoint2> broken;
    broken.reserve(points.size());
    for (const StintPoint2& p : points) {
        // A point always follows a break, so the last entry compared here is a real point and not
        // the NaN. With threshold 5, x values 10, 12, 20 become 10, 12, break, 20.
        if (!broken.empty() && p.x - broken.back().x > threshold)
            broken.push_back({std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::quiet_NaN()});
        broken.push_back(p);
    }
    return broken;
}

}  // namespace

const StintPreparedTraces& prepare_stint_traces(const StintFrame& frame, StintRange visible,
                                                float width_px, StintTraceCaches& caches,
                                                kui::App& app) {
    const long width = std::lround(width_px);
    std::vector<StintSeriesKey> keys = series_keys(frame);
    // The window ends are compared by their bits, so a NaN end matches itself and does not force a
    // new preparation on every call. The returned reference holds until the caches are prepared
    // again or emptied.
    if (caches.prepared && caches.prepared->width_px == width &&
        std::bit_cast<std::uint64_t>(caches.prepared->visible.first) ==
            std::bit_cast<std::uint64_t>(visible.first) &&
        std::bit_cast<std::uint64_t>(caches.prepared->visible.second) ==
            std::bit_cast<std::uint64_t>(visible.second) &&
        caches.prepared->keys == keys)
        return *caches.prepared;
    const double units_per_px = (visible.second - visible.first) / std::max(1.0F, width_px);
    StintPreparedTraces prepared{
        .width_px = width, .visible = visible, .keys = std::move(keys), .points = {}};
    const double gap = stint_gap_threshold(units_per_px);
    for (const auto& group : frame.groups) {
        // The result is indexed by group, pair and lap. A lap without visible points still adds an
        // empty list, which keeps the lap positions equal to those in the frame's group.
        auto& pairs = prepared.points.emplace_back(frame.pairs.size());
        for (std::size_t k = 0; k < frame.pairs.size(); ++k)
            for (const StintDrawnLap& lap : group) {
                auto points = k < lap.points.size()
                                  ? visible_points(lap, k, visible, units_per_px, caches)
                                  : std::vector<StintPoint2>{};
                if (frame.track_slots)
                    points = with_gap_breaks(std::move(points), gap);
                pairs[k].push_back(std::move(points));
            }
    }
    // Only the old prepared traces are given away. The whole-lap thinnings stay in the caches,
    // because they do not depend on the window or the width.
    if (caches.prepared)
        release_on_background(
            StintTraceCaches{
                .decimation = {}, .prepared = std::move(caches.prepared), .thinnings = 0},
            app);
    caches.prepared = std::move(prepared);
    ++caches.thinnings;
    return *caches.prepared;
}

void release_on_background(StintTraceCaches caches, kui::App& app) {
    // The task holds the caches through a shared pointer and resets it when it runs, so the point
    // vectors are freed there and not in the caller.
    auto held = std::make_shared<StintTraceCaches>(std::move(caches));
    app.background().run([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace kelvanor::desk::widgets
