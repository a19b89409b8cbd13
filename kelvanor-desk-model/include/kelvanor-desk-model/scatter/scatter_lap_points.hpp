#pragma once
// The points a scatter Y axis holds for one lap: one (time, x, y) point for every instant at
// which both the X series and the Y series have a finite value, kept in time order with the
// exact bounds of its x and y values. A live lap that grows, or rewrites its tail, changes the
// points from an index on; the bounds stay exact without a scan of the points kept.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kelvanor-desk-model/scatter/scatter_projection.hpp"

namespace kelvanor::desk {

// The most points of one lap that a point layer or the hover test takes from its entry.
inline constexpr std::size_t selected_lap_point_budget = 8192;
inline constexpr std::size_t background_lap_point_budget = 2048;

// Sample times that pair X and Y samples are compared in the IEEE 754 total order: only
// bit-equal times are one instant, so -0 and +0 differ.
bool time_before(double a, double b);

// A merge join of two series in time order on equal times; pairs with a value that is not
// finite give no point. `x_time(i)` / `x_value(i)` read the i-th X sample.
template <class XTime, class XValue, class YTime, class YValue>
std::vector<ScatterSample> pair_series_by_time(std::size_t x_count, XTime x_time, XValue x_value,
                                               std::size_t y_count, YTime y_time, YValue y_value);

// The versions of the lap's two series the points reflect.
struct ScatterCacheKey {
    std::uint64_t x_version = 0;
    std::uint64_t y_version = 0;
    friend bool operator==(const ScatterCacheKey&, const ScatterCacheKey&) = default;
};

struct ScatterPointBounds {
    double x_min = 0.0;
    double x_max = 0.0;
    double y_min = 0.0;
    double y_max = 0.0;
    friend bool operator==(const ScatterPointBounds&, const ScatterPointBounds&) = default;
};

struct ScatterValueSpan {
    double low = 0.0;
    double high = 0.0;
    friend bool operator==(const ScatterValueSpan&, const ScatterValueSpan&) = default;
};

class LapPointEntry {
  public:
    static LapPointEntry build(ScatterCacheKey key, std::vector<ScatterSample> points);

    // Drops the points from `index` on and appends `points` (later than every point kept).
    // `index` never exceeds the number of points: callers count it from the points kept.
    void replace_points_from(std::size_t index, std::span<const ScatterSample> points);

    const std::vector<ScatterSample>& points() const { return points_; }
    // The extremes of the points' x and y; none without points.
    std::optional<ScatterPointBounds> bounds() const;
    // (smallest y, largest y), or on a logarithmic axis (smallest y above 0, largest y); none
    // when there is no such y.
    std::optional<ScatterValueSpan> y_range(bool logarithmic) const;
    // The number of points whose time is before `time` (points are in time order).
    std::size_t points_before(double time) const;

    ScatterCacheKey key{};
    // The smallest point index changed since the point layer last took the entry's points.
    std::optional<std::size_t> dirty_from{};

  private:
    struct Extremes {
        double x_min;
        double x_max;
        double y_min;
        double y_max;
        double y_min_positive;  // +inf without a y above 0
    };
    static Extremes empty_extremes();
    static void widen(Extremes& e, const ScatterSample& p);
    void extend_blocks();
    Extremes extremes() const;

    std::vector<ScatterSample> points_;
    // Extremes of every point before the end of each whole block, so that cutting the tail and
    // reading the bounds cost at most one block's scan.
    std::vector<Extremes> block_prefix_;
};

// At most `budget` (>= 2) of the points, the first and the last among them, taken at steps of
// a power of two so that a growing lap keeps taking the same points.
std::vector<ScatterSample> thin_points(std::span<const ScatterSample> points, std::size_t budget);

// ------------------------------------------------------------------------------------------

template <class XTime, class XValue, class YTime, class YValue>
std::vector<ScatterSample> pair_series_by_time(std::size_t x_count, XTime x_time, XValue x_value,
                                               std::size_t y_count, YTime y_time, YValue y_value) {
    std::vector<ScatterSample> points;
    points.reserve(x_count < y_count ? x_count : y_count);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < x_count && j < y_count) {
        const double tx = x_time(i);
        const double ty = y_time(j);
        if (time_before(ty, tx)) {
            ++j;
        } else if (time_before(tx, ty)) {
            ++i;
        } else {
            const double xv = x_value(i);
            const double yv = y_value(j);
            if (std::isfinite(xv) && std::isfinite(yv))
                points.push_back({tx, xv, yv});
            ++i;
            ++j;
        }
    }
    return points;
}

}  // namespace kelvanor::desk
