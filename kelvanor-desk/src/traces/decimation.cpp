#include "kelvanor-desk/traces/decimation.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-desk/traces/lap_series.hpp"

namespace kelvanor::desk::traces {
namespace {

std::vector<std::uint64_t> even_indices(std::uint64_t n, std::uint64_t target) {
    const std::uint64_t m = std::max<std::uint64_t>(target, 2);
    std::vector<std::uint64_t> out;
    if (m >= n) {
        out.resize(n);
        for (std::uint64_t i = 0; i < n; ++i)
            out[i] = i;
        return out;
    }
    out.reserve(m);
    for (std::uint64_t i = 0; i < m; ++i)
        out.push_back(i * (n - 1) / (m - 1));
    return out;
}

// The sums of x and y over [from, to), in four independent lanes so the additions overlap.
std::pair<double, double> sum_points(std::span<const SeriesPoint> run, std::uint64_t from,
                                     std::uint64_t to) {
    double x[4] = {0.0, 0.0, 0.0, 0.0};
    double y[4] = {0.0, 0.0, 0.0, 0.0};
    std::uint64_t i = from;
    for (; i + 4 <= to; i += 4) {
        for (int k = 0; k < 4; ++k) {
            x[k] += run[i + k].first;
            y[k] += run[i + k].second;
        }
    }
    for (; i < to; ++i) {
        x[0] += run[i].first;
        y[0] += run[i].second;
    }
    return {(x[0] + x[1]) + (x[2] + x[3]), (y[0] + y[1]) + (y[2] + y[3])};
}

// LTTB: the first and last point stay; the n - 2 inner points fall into target - 2 buckets of
// equal count, and each bucket gives the point with the largest triangle against the point
// chosen before it and the mean of the next bucket.
std::vector<std::uint64_t> lttb_indices(std::span<const SeriesPoint> run, std::uint64_t target) {
    const std::uint64_t n = run.size();
    const std::uint64_t buckets = target - 2;
    const std::uint64_t inner = n - 2;
    auto bucket_start = [&](std::uint64_t b) { return 1 + b * inner / buckets; };
    std::vector<std::uint64_t> out;
    out.reserve(target);
    out.push_back(0);
    std::uint64_t chosen = 0;
    for (std::uint64_t b = 0; b < buckets; ++b) {
        const std::uint64_t start = bucket_start(b);
        const std::uint64_t end = bucket_start(b + 1);
        double mean_x = run[n - 1].first;
        double mean_y = run[n - 1].second;
        if (b + 1 < buckets) {
            const std::uint64_t next_end = bucket_start(b + 2);
            const auto [sum_x, sum_y] = sum_points(run, end, next_end);
            const double count = static_cast<double>(next_end - end);
            mean_x = sum_x / count;
            mean_y = sum_y / count;
        }
        // Twice the triangle's area is |a*y + b*x + c|, linear in the candidate point.
        const double ax = run[chosen].first;
        const double ay = run[chosen].second;
        const double ka = ax - mean_x;
        const double kb = mean_y - ay;
        const double kc = -ka * ay - kb * ax;
        double best_area = -1.0;
        std::uint64_t best = start;
        for (std::uint64_t i = start; i < end; ++i) {
            const double area = std::abs(ka * run[i].second + kb * run[i].first + kc);
            if (area > best_area) {
                best_area = area;
                best = i;
            }
        }
        out.push_back(best);
        chosen = best;
    }
    out.push_back(n - 1);
    return out;
}

// The index of the first point of a segment list at or after x, among [first, last).
std::uint64_t lower_point(const std::vector<SeriesPoint>& points, std::uint64_t first,
                          std::uint64_t last, double x) {
    auto it = std::lower_bound(points.begin() + static_cast<std::ptrdiff_t>(first),
                               points.begin() + static_cast<std::ptrdiff_t>(last), x,
                               [](const SeriesPoint& p, double v) { return p.first < v; });
    return static_cast<std::uint64_t>(it - points.begin());
}

std::uint64_t upper_point(const std::vector<SeriesPoint>& points, std::uint64_t first,
                          std::uint64_t last, double x) {
    auto it = std::upper_bound(points.begin() + static_cast<std::ptrdiff_t>(first),
                               points.begin() + static_cast<std::ptrdiff_t>(last), x,
                               [](double v, const SeriesPoint& p) { return v < p.first; });
    return static_cast<std::uint64_t>(it - points.begin());
}

bool drawable(double y, bool logarithmic) {
    return std::isfinite(y) && !(logarithmic && y <= 0.0);
}

}  // namespace

std::vector<std::uint64_t> decimation_indices(std::span<const SeriesPoint> run,
                                              std::uint64_t target, bool even_only) {
    const std::uint64_t n = run.size();
    if (target >= n || even_only || target < 3)
        return even_indices(n, target >= n ? n : target);
    return lttb_indices(run, target);
}

ScreenSegment decimate_trace_points(std::span<const SeriesPoint> run, std::uint64_t target,
                                    bool even_only, const AxisScale& x, const AxisScale& y) {
    ScreenSegment out;
    const auto kept = decimation_indices(run, target, even_only);
    out.reserve(kept.size());
    for (std::uint64_t i : kept)
        out.push_back({x.to_screen(run[i].first), y.to_screen(run[i].second)});
    return out;
}

std::vector<std::uint64_t> share_budget(std::span<const std::uint64_t> run_lengths,
                                        std::uint64_t budget) {
    std::vector<std::uint64_t> shares(run_lengths.size(), 0);
    // Ends first: a run of one or two points keeps them, a longer one its first and last point.
    // When the ends alone exceed the budget, runs spread evenly over the view keep theirs.
    std::uint64_t needed = 0;
    for (std::uint64_t length : run_lengths)
        needed += std::min<std::uint64_t>(length, 2);
    const std::uint64_t runs = run_lengths.size();
    const std::uint64_t kept_runs = needed <= budget ? runs : budget / 2;
    std::uint64_t left = budget;
    std::uint64_t inner_total = 0;
    for (std::uint64_t k = 0; k < kept_runs; ++k) {
        const std::uint64_t r = kept_runs == runs ? k : k * runs / kept_runs;
        const std::uint64_t ends = std::min<std::uint64_t>(run_lengths[r], 2);
        if (ends > left)
            break;
        shares[r] = ends;
        left -= ends;
        inner_total += run_lengths[r] - ends;
    }
    if (left == 0 || inner_total == 0)
        return shares;
    const std::uint64_t spare = std::min(left, inner_total);
    for (std::size_t r = 0; r < run_lengths.size(); ++r) {
        if (shares[r] == 0)
            continue;
        const std::uint64_t inner = run_lengths[r] - shares[r];
        // Floor of the proportional share: the sum of floors never exceeds `spare`.
        shares[r] +=
            static_cast<std::uint64_t>(static_cast<long double>(inner) * spare / inner_total);
    }
    return shares;
}

// Whether the whole block starting at point i lies before `end` and holds only drawable values,
// so that its points need no check one by one.
bool LapSeries::block_drawable(std::uint64_t i, std::uint64_t end, bool logarithmic) const {
    if (i % kPointsPerBlock != 0)
        return false;
    const BlockSummary& block = blocks_[i / kPointsPerBlock];
    return block.end <= end && block.count == block.end - block.start &&
           (!logarithmic || block.min > 0.0);
}

std::vector<ScreenSegment> LapSeries::decimated_segments(const AxisScale& x, const AxisScale& y,
                                                         std::uint64_t budget,
                                                         bool even_only) const {
    std::vector<ScreenSegment> out;
    if (points_.empty())
        return out;
    const double start = std::isnan(x.domain_start) ? x.domain_end : x.domain_start;
    const double lo = std::min(start, x.domain_end);
    const double hi = std::max(start, x.domain_end);
    // Runs: visible, clipped one point past each edge, split at undrawable points.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    auto first_visible = std::lower_bound(
        segments_.begin(), segments_.end(), lo,
        [&](const PointSegment& s, double v) { return points_[s.end - 1].first < v; });
    for (auto it = first_visible; it != segments_.end() && points_[it->start].first <= hi; ++it) {
        if (it->end <= it->start || points_[it->end - 1].first < lo)
            continue;
        const std::uint64_t from_lo = lower_point(points_, it->start, it->end, lo);
        const std::uint64_t first = from_lo > it->start ? from_lo - 1 : it->start;
        const std::uint64_t past_hi = upper_point(points_, it->start, it->end, hi);
        const std::uint64_t end = std::min<std::uint64_t>(past_hi + 1, it->end);
        std::uint64_t run_start = first;
        for (std::uint64_t i = first; i < end;) {
            if (block_drawable(i, end, y.logarithmic)) {
                i = blocks_[i / kPointsPerBlock].end;
                continue;
            }
            if (!drawable(points_[i].second, y.logarithmic)) {
                if (i > run_start)
                    runs.emplace_back(run_start, i);
                run_start = i + 1;
            }
            ++i;
        }
        if (end > run_start)
            runs.emplace_back(run_start, end);
    }
    std::vector<std::uint64_t> lengths;
    lengths.reserve(runs.size());
    for (const auto& [a, b] : runs)
        lengths.push_back(b - a);
    const auto shares = share_budget(lengths, budget);
    out.reserve(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (shares[r] == 0)
            continue;
        const std::span<const SeriesPoint> run(points_.data() + runs[r].first, lengths[r]);
        out.push_back(decimate_trace_points(run, shares[r], even_only, x, y));
    }
    return out;
}

}  // namespace kelvanor::desk::traces
