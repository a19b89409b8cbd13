/*
 * Keeps a lap's paired samples together with running extremes, so that bounds and Y ranges come
 * without walking the whole lap. A stored entry covers everything from the first point to the end
 * of its full block, and the points after the last full block are scanned on demand. Building an
 * entry and replacing its tail both lay down the points first and then extend the stored extremes.
 * Thinning is independent of that state and cuts a point list down to a budget.
 */
#include "kelvanor-desk-model/scatter/scatter_lap_points.hpp"

#include <algorithm>
#include <bit>
#include <limits>

namespace kelvanor::desk {
namespace {

constexpr std::size_t block_points = 256;
constexpr double infinity = std::numeric_limits<double>::infinity();

// The bits of a double as a signed key that orders like the IEEE 754 total order.
std::int64_t total_order_key(double value) {
    const auto bits = std::bit_cast<std::int64_t>(value);
    // For a negative value the shift yields ones in every bit but the sign, so the xor reverses
    // the order of magnitudes: -2.0 sorts below -1.0, and -0.0 just below +0.0. Non-negative
    // values keep their bits.
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

}  // namespace

bool time_before(double a, double b) {
    return total_order_key(a) < total_order_key(b);
}

LapPointEntry::Extremes LapPointEntry::empty_extremes() {
    return {infinity, -infinity, infinity, -infinity, infinity};
}

void LapPointEntry::widen(Extremes& e, const ScatterSample& p) {
    // With the running value as first argument, a NaN coordinate compares false and leaves the
    // extremes as they were.
    e.x_min = std::min(e.x_min, p.x);
    e.x_max = std::max(e.x_max, p.x);
    e.y_min = std::min(e.y_min, p.y);
    e.y_max = std::max(e.y_max, p.y);
    if (p.y > 0.0)
        e.y_min_positive = std::min(e.y_min_positive, p.y);
}

void LapPointEntry::extend_blocks() {
    // Only full blocks get an entry: 600 points give two, and extremes() scans the remaining 88.
    while ((block_prefix_.size() + 1) * block_points <= points_.size()) {
        Extremes e = block_prefix_.empty() ? empty_extremes() : block_prefix_.back();
        const std::size_t first = block_prefix_.size() * block_points;
        for (std::size_t i = first; i < first + block_points; ++i)
            widen(e, points_[i]);
        block_prefix_.push_back(e);
    }
}

LapPointEntry::Extremes LapPointEntry::extremes() const {
    Extremes e = block_prefix_.empty() ? empty_extremes() : block_prefix_.back();
    for (std::size_t i = block_prefix_.size() * block_points; i < points_.size(); ++i)
        widen(e, points_[i]);
    return e;
}

LapPointEntry LapPointEntry::build(ScatterCacheKey key, std::vector<ScatterSample> points) {
    LapPointEntry entry;
    entry.key = key;
    entry.points_ = std::move(points);
    entry.block_prefix_.reserve(entry.points_.size() / block_points);
    entry.extend_blocks();
    entry.dirty_from = 0;
    return entry;
}

void LapPointEntry::replace_points_from(std::size_t index, std::span<const ScatterSample> points) {
    if (!dirty_from || *dirty_from > index)
        dirty_from = index;
    index = std::min(index, points_.size());
    points_.resize(index);
    // An entry survives only if its whole block lies before index. With index 300 one entry stays,
    // and the block from 256 on is computed again after the insert.
    block_prefix_.resize(std::min(block_prefix_.size(), index / block_points));
    points_.insert(points_.end(), points.begin(), points.end());
    extend_blocks();
}

std::optional<ScatterPointBounds> LapPointEntry::bounds() const {
    if (points_.empty())
        return std::nullopt;
    const Extremes e = extremes();
    return ScatterPointBounds{e.x_min, e.x_max, e.y_min, e.y_max};
}

std::optional<ScatterValueSpan> LapPointEntry::y_range(bool logarithmic) const {
    if (points_.empty())
        return std::nullopt;
    const Extremes e = extremes();
    const double low = logarithmic ? e.y_min_positive : e.y_min;
    // A low still at infinity means no usable value was seen, such as a logarithmic axis over a
    // lap with no positive Y.
    if (low == infinity || !(e.y_max >= low))
        return std::nullopt;
    return ScatterValueSpan{low, e.y_max};
}

std::size_t LapPointEntry::points_before(double time) const {
    // The binary search needs the points in ascending order of carried under time_before.
    const auto it = std::partition_point(
        points_.begin(), points_.end(),
        [time](const ScatterSample& p) { return time_before(p.carried, time); });
    return static_cast<std::size_t>(it - points_.begin());
}

std::vector<ScatterSample> thin_points(std::span<const ScatterSample> points, std::size_t budget) {
    const std::size_t n = points.size();
    budget = std::max<std::size_t>(budget, 2);
    if (n <= budget)
        return {points.begin(), points.end()};
    // Ten points and a budget of 4 give q = 3 and a stride of 2. Five strides cover the range, so
    // two of the three steps are doubled, and the indices taken are 0, 4, 8 and 9.
    const std::size_t q = (n - 1) / (budget - 1);
    const std::size_t s = std::bit_floor(q);
    // The first `longer` steps are two strides long, so that the last step lands on the end.
    const std::size_t steps = (n - 1 + s - 1) / s;
    const std::size_t longer = steps - (budget - 1);
    std::vector<ScatterSample> thinned;
    thinned.reserve(budget);
    for (std::size_t k = 0; k + 1 < budget; ++k)
        thinned.push_back(points[(k + std::min(k, longer)) * s]);
    thinned.push_back(points[n - 1]);
    return thinned;
}

}  // namespace kelvanor::desk
