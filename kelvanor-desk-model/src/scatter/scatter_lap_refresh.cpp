#include "kelvanor-desk-model/scatter/scatter_lap_refresh.hpp"

#include <algorithm>

#include "kelvanor-desk-model/traces/channel_trace.hpp"

namespace kelvanor::desk {
namespace {

// The first point of the series whose sample number is at or after `from_sample`.
std::size_t first_point_from(const traces::LapSeries& series, double from_sample) {
    const auto& samples = series.point_samples();
    const auto it = std::partition_point(samples.begin(), samples.end(), [&](std::uint64_t s) {
        return static_cast<double>(s) < from_sample;
    });
    return static_cast<std::size_t>(it - samples.begin());
}

// Where one side's series changed since the points were paired from it.
struct SideChange {
    bool described = true;                // false: the trace cannot tell what changed
    std::optional<double> from_sample{};  // the first changed sample; none: nothing to pair again
};

// The change of a series whose last `appended` points are new.
SideChange tail_change(const std::vector<std::uint64_t>& samples, std::size_t appended) {
    if (appended > samples.size())
        return {.described = false};
    const std::size_t first = samples.size() - appended;
    if (first < samples.size())
        return {.from_sample = static_cast<double>(samples[first])};
    return {};
}

SideChange side_change(const traces::ChannelTrace& trace, const traces::TraceLap& lap,
                       const traces::LapSeries& series, std::uint64_t held_series,
                       const traces::ChannelCacheVersion& held_version) {
    if (held_series == series.change_count())
        return {};
    const auto& samples = series.point_samples();
    // A lap that only grew since is the series the points were paired from with its new points
    // as the tail: the appends alone say where, without walking its rewrites.
    if (const auto grown = trace.appended_points_since(lap, held_version))
        return tail_change(samples, grown->points->size());
    const auto changes = trace.lap_changes_since(lap, held_version);
    if (!changes || !changes->appended_points || !changes->removed_points)
        return {.described = false};
    // The series as it is now is the one the points were paired from, cut back by the removed
    // points, with the appended points as its tail.
    const SideChange tail = tail_change(samples, changes->appended_points->size());
    if (!tail.described || tail.from_sample || changes->removed_points->empty())
        return tail;
    // Only cut back: the points after the last sample kept go.
    return {.from_sample = samples.empty() ? 0.0 : static_cast<double>(samples.back()) + 1.0};
}

// Pairs again the points from the earliest changed sample of either side on; false when a side
// cannot tell what changed, so that the whole lap is paired instead.
bool replace_changed_tail(ScatterLapPoints& held, const traces::ChannelTrace& x_trace,
                          const traces::ChannelTrace& y_trace, const traces::TraceLap& lap,
                          const traces::LapSeries& x, const traces::LapSeries& y) {
    const SideChange x_change =
        side_change(x_trace, lap, x, held.entry.key.x_version, held.x_version);
    const SideChange y_change =
        side_change(y_trace, lap, y, held.entry.key.y_version, held.y_version);
    if (!x_change.described || !y_change.described)
        return false;
    std::optional<double> from = x_change.from_sample;
    if (y_change.from_sample && (!from || *y_change.from_sample < *from))
        from = y_change.from_sample;
    if (from)
        held.entry.replace_points_from(held.entry.points_before(*from), pair_series(x, y, *from));
    return true;
}

}  // namespace

std::vector<ScatterSample> pair_series(const traces::LapSeries& x, const traces::LapSeries& y,
                                       double from_sample) {
    const std::size_t x_from = first_point_from(x, from_sample);
    const std::size_t y_from = first_point_from(y, from_sample);
    const auto& xs = x.point_samples();
    const auto& ys = y.point_samples();
    return pair_series_by_time(
        xs.size() - x_from, [&](std::size_t i) { return static_cast<double>(xs[x_from + i]); },
        [&](std::size_t i) { return x.points()[x_from + i].second; }, ys.size() - y_from,
        [&](std::size_t j) { return static_cast<double>(ys[y_from + j]); },
        [&](std::size_t j) { return y.points()[y_from + j].second; });
}

ScatterLapRefresh refresh_lap_points(std::optional<ScatterLapPoints>& held,
                                     traces::ChannelTrace& x_trace, traces::ChannelTrace& y_trace,
                                     const traces::TraceLap& lap) {
    const traces::LapSeries* x = x_trace.lap_series(lap);
    const traces::LapSeries* y = y_trace.lap_series(lap);
    if (!x || !y)
        return ScatterLapRefresh::missing;
    // A series shown is its lap cache's result, so both caches are there.
    const traces::ChannelCacheVersion x_version = x_trace.lap_cache(lap)->result->version;
    const traces::ChannelCacheVersion y_version = y_trace.lap_cache(lap)->result->version;
    const ScatterCacheKey key{x->change_count(), y->change_count()};
    if (held && held->entry.key == key)
        return ScatterLapRefresh::unchanged;
    if (held && replace_changed_tail(*held, x_trace, y_trace, lap, *x, *y)) {
        held->entry.key = key;
        held->x_version = x_version;
        held->y_version = y_version;
        return ScatterLapRefresh::tail;
    }
    held = ScatterLapPoints{.entry = LapPointEntry::build(key, pair_series(*x, *y)),
                            .x_version = x_version,
                            .y_version = y_version};
    return ScatterLapRefresh::whole;
}

}  // namespace kelvanor::desk
