// Reading a lap series: values at a position, y ranges through the block summaries and shared
// snapshots.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvanor-desk-model/traces/lap_series.hpp"

namespace kelvanor::desk::traces {
namespace {

// Rounds up without forming a + b - 1, which could overflow: 7 by 4 gives 2, and so does 8 by 4.
// The divisor must not be zero.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

}  // namespace

// Gives points_.size() when no point lies at or after x. The search relies on points_ being in
// rising x, which append_checked() ensures.
std::uint64_t LapSeries::first_point_at_or_after(double x) const {
    auto it = std::lower_bound(points_.begin(), points_.end(), x,
                               [](const SeriesPoint& p, double v) { return p.first < v; });
    return static_cast<std::uint64_t>(it - points_.begin());
}

// The first point at or after x, found by widening steps from `hint` towards x and a binary
// search of the last step: the same point as the search of the whole lap.
std::uint64_t LapSeries::first_point_at_or_after(double x, std::uint64_t hint) const {
    const std::uint64_t n = points_.size();
    const auto before_x = [&](std::uint64_t i) { return points_[i].first < x; };
    const auto search = [&](std::uint64_t lo, std::uint64_t hi) {
        auto it = std::lower_bound(points_.begin() + static_cast<std::ptrdiff_t>(lo),
                                   points_.begin() + static_cast<std::ptrdiff_t>(hi), x,
                                   [](const SeriesPoint& p, double v) { return p.first < v; });
        return static_cast<std::uint64_t>(it - points_.begin());
    };
    std::uint64_t step = 1;
    if (hint < n && before_x(hint)) {
        // The point lies after the hint: [lo, hi] holds it, hi being n or a point at or after x.
        std::uint64_t lo = hint + 1;
        std::uint64_t hi = lo;
        // Steps double, so a near point costs few comparisons. From hint 10 to point 20 the probes
        // are 11, 13, 16 and 21, and the search runs over [17, 21).
        while (hi < n && before_x(hi)) {
            lo = hi + 1;
            hi = lo + step;
            step *= 2;
        }
        // The last widening may have gone past the end of the lap, so hi is cut to n.
        return search(lo, std::min(hi, n));
    }
    // The point lies at or before the hint: [lo, hi] holds it.
    std::uint64_t hi = std::min(hint, n);
    std::uint64_t lo = hi;
    // The same widening backwards. From hint 10 to point 3 the range moves through [8, 9] and [5,
    // 7] to [0, 4], where the search ends it.
    while (lo > 0 && !before_x(lo - 1)) {
        hi = lo - 1;
        lo = hi >= step ? hi - step : 0;
        step *= 2;
    }
    return search(lo, hi);
}

std::optional<double> LapSeries::value_at(double x) const {
    if (!std::isfinite(x) || points_.empty())
        return std::nullopt;
    return value_at_point(x, first_point_at_or_after(x));
}

std::optional<double> LapSeries::value_at(double x, std::uint64_t& hint) const {
    if (!std::isfinite(x) || points_.empty())
        return std::nullopt;
    // The found index goes back to the caller, so the next query near this x starts close by. For
    // an x that is not finite or a lap without points the hint is left unchanged.
    hint = first_point_at_or_after(x, hint);
    return value_at_point(x, hint);
}

// The drawn value at x, point i being the first at or after x.
std::optional<double> LapSeries::value_at_point(double x, std::uint64_t i) const {
    // A point's own value is given even where it starts a segment; the break concerns only the
    // stretch before it.
    if (i < points_.size() && points_[i].first == x)
        return points_[i].second;
    // Before the first point its value is held, and after the last point likewise, unless a gap or
    // break lies on that side.
    if (i == 0)
        return leading_gap_ ? std::nullopt : std::optional(points_.front().second);
    if (i == points_.size())
        return trailing_break_ ? std::nullopt : std::optional(points_.back().second);
    // Segment starts are ascending, so a binary search tells whether one begins at point i. If so,
    // the stretch from i - 1 to i is a break and has no value.
    auto segment =
        std::lower_bound(segments_.begin(), segments_.end(), i,
                         [](const PointSegment& s, std::uint64_t v) { return s.start < v; });
    const bool segment_starts_here = segment != segments_.end() && segment->start == i;
    if (segment_starts_here)
        return std::nullopt;
    const auto& [x0, y0] = points_[i - 1];
    const auto& [x1, y1] = points_[i];
    // Linear between the two neighbours: for points (2, 10) and (4, 20), x = 3 gives 10 + 1 * 10 /
    // 2 = 15.
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// Interpolates the raw values against a position column. Unlike value_at(), it holds no value
// beyond the ends of the column.
std::optional<double> LapSeries::raw_value_at(double x, const PositionColumn& column) const {
    const bool listed = !column.list.empty();
    const std::uint64_t count = listed ? column.list.size() : column.count;
    auto position = [&](std::uint64_t i) {
        // Without a list, positions are one unit apart: start 5 and count 4 stand for 5, 6, 7 and
        // 8.
        return listed ? column.list[i] : column.start + static_cast<double>(i);
    };
    std::uint64_t lo = 0;
    std::uint64_t hi = count;
    // A lower bound written out by hand, because computed positions have no container to search.
    // It needs ascending positions and leaves lo at count when all lie before x.
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (position(mid) < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    auto raw = [&](std::uint64_t i) -> std::optional<double> {
        // The column may be longer than the samples received so far; positions beyond them read as
        // having no value.
        return i < raw_values_.size() ? raw_values_[i] : std::nullopt;
    };
    if (lo < count && position(lo) == x)
        return raw(lo);
    if (lo == 0 || lo >= count)
        return std::nullopt;
    const auto a = raw(lo - 1);
    const auto b = raw(lo);
    // One missing neighbour is enough to give no value, so nothing is drawn across a gap.
    if (!a || !b)
        return std::nullopt;
    const double x0 = position(lo - 1);
    const double x1 = position(lo);
    return *a + (x - x0) * (*b - *a) / (x1 - x0);
}

std::optional<BlockSummary> LapSeries::range_summary(std::uint64_t s, std::uint64_t e) const {
    if (!(s < e) || e > points_.size())
        return std::nullopt;
    BlockSummary out;
    // The next block boundary strictly after s. If a block held 4 points, s = 3 and e = 14 would
    // give a head of [3, 4), whole blocks 1 and 2 from the tree, and a tail of [12, 14). Only the
    // two ends are read point by point.
    const std::uint64_t head_end = std::min(e, ceil_div(s + 1, kPointsPerBlock) * kPointsPerBlock);
    if (head_end >= e) {
        out = summarise_points(points_, s, e);
    } else {
        const std::uint64_t tail_start = e - e % kPointsPerBlock;
        out = summarise_points(points_, s, head_end);
        if (auto middle =
                block_tree_.query(head_end / kPointsPerBlock, tail_start / kPointsPerBlock))
            out = merge_summaries(out, *middle);
        if (tail_start < e)
            out = merge_summaries(out, summarise_points(points_, tail_start, e));
    }
    // Even a range that is not empty gives no result when its summary counts nothing.
    if (out.count == 0)
        return std::nullopt;
    return out;
}

// The result is half-open, while both bounds count as inside: with points at 1, 2, 3 and 4, a = 2
// and b = 3 give {1, 3}. When a lies above b the first index is not below the second, and
// range_summary() turns that down.
std::optional<std::pair<std::uint64_t, std::uint64_t>> LapSeries::points_between(double a,
                                                                                 double b) const {
    if (!std::isfinite(a) || !std::isfinite(b))
        return std::nullopt;
    const std::uint64_t first = first_point_at_or_after(a);
    auto past = std::upper_bound(points_.begin(), points_.end(), b,
                                 [](double v, const SeriesPoint& p) { return v < p.first; });
    return std::pair{first, static_cast<std::uint64_t>(past - points_.begin())};
}

std::optional<std::pair<double, double>> LapSeries::y_range(double a, double b) const {
    // One entry is remembered, for exactly these bounds, until drop_query_caches() clears it. The
    // computed flag lets an empty result be reused as well.
    if (y_range_cache_.computed && y_range_cache_.x_from == a && y_range_cache_.x_to == b)
        return y_range_cache_.result;
    std::optional<std::pair<double, double>> result;
    if (auto span = points_between(a, b)) {
        if (auto summary = range_summary(span->first, span->second))
            result = std::pair{summary->min, summary->max};
    }
    y_range_cache_ = {true, result, a, b};
    return result;
}

std::optional<std::pair<double, double>> LapSeries::positive_y_range(double a, double b) const {
    if (positive_range_cache_.computed && positive_range_cache_.x_from == a &&
        positive_range_cache_.x_to == b)
        return positive_range_cache_.result;
    std::optional<std::pair<double, double>> result;
    if (auto span = points_between(a, b)) {
        auto summary = range_summary(span->first, span->second);
        // The minimum comes from min_positive while the maximum is the plain one, so a range whose
        // min_positive is not finite gives no result.
        if (summary && std::isfinite(summary->min_positive))
            result = std::pair{summary->min_positive, summary->max};
    }
    positive_range_cache_ = {true, result, a, b};
    return result;
}

PointsSnapshot LapSeries::points_snapshot() const {
    // Copied on the first request and then shared until the next change. Holders keep the list
    // they were given, even after the series has grown or been cut back.
    if (!points_snapshot_)
        points_snapshot_ = std::make_shared<const std::vector<SeriesPoint>>(points_);
    return points_snapshot_;
}

ReadoutsSnapshot LapSeries::statistic_samples_snapshot() const {
    if (!statistics_snapshot_)
        statistics_snapshot_ =
            std::make_shared<const std::vector<ReadoutValue>>(statistic_samples_);
    return statistics_snapshot_;
}

}  // namespace kelvanor::desk::traces
