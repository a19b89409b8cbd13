#include "kelvanor-desk-model/traces/decimation.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-desk-model/traces/lap_series.hpp"
#include "kelvanor-desk-model/traces/value_runs.hpp"
#include "traces/lttb_kernels.hpp"

namespace kelvanor::desk::traces {
namespace {

void even_indices(std::uint64_t n, std::uint64_t target, std::vector<std::uint64_t>& out) {
    const std::uint64_t m = std::max<std::uint64_t>(target, 2);
    out.clear();
    if (m >= n) {
        out.resize(n);
        for (std::uint64_t i = 0; i < n; ++i)
            out[i] = i;
        return;
    }
    out.resize(m);
    for (std::uint64_t i = 0; i < m; ++i)
        out[i] = i * (n - 1) / (m - 1);
}

// LTTB: the first and last point stay; the n - 2 inner points fall into target - 2 buckets of
// equal count, and each bucket gives the point with the largest triangle against the point
// chosen before it and the mean of the next bucket.
void lttb_indices(std::span<const SeriesPoint> run, std::uint64_t target,
                  std::vector<std::uint64_t>& out) {
    const std::uint64_t n = run.size();
    const std::uint64_t buckets = target - 2;
    const std::uint64_t inner = n - 2;
    auto bucket_start = [&](std::uint64_t b) { return 1 + b * inner / buckets; };
    out.resize(target);
    out[0] = 0;
    std::uint64_t chosen = 0;
    // Each bucket's end is the next one's start: one division per bucket.
    std::uint64_t start = bucket_start(0);
    std::uint64_t end = bucket_start(1);
    for (std::uint64_t b = 0; b < buckets; ++b) {
        double mean_x = run[n - 1].first;
        double mean_y = run[n - 1].second;
        const std::uint64_t next_end = b + 1 < buckets ? bucket_start(b + 2) : end;
        if (b + 1 < buckets) {
            const PointSums sums = sum_points(run.data(), end, next_end);
            const double count = static_cast<double>(next_end - end);
            mean_x = sums.x / count;
            mean_y = sums.y / count;
        }
        const double ax = run[chosen].first;
        const double ay = run[chosen].second;
        const double ka = ax - mean_x;
        const double kb = mean_y - ay;
        chosen = largest_triangle(run.data(), start, end, {ka, kb, -ka * ay - kb * ax});
        out[b + 1] = chosen;
        start = end;
        end = next_end;
    }
    out[target - 1] = n - 1;
}

}  // namespace

void decimation_indices_into(std::span<const SeriesPoint> run, std::uint64_t target, bool even_only,
                             std::vector<std::uint64_t>& out) {
    const std::uint64_t n = run.size();
    if (target >= n || even_only || target < 3)
        even_indices(n, target >= n ? n : target, out);
    else
        lttb_indices(run, target, out);
}

void share_budget_into(std::span<const std::uint64_t> run_lengths, std::uint64_t budget,
                       std::vector<std::uint64_t>& shares) {
    std::uint64_t total = 0;
    for (std::uint64_t length : run_lengths)
        total += length;
    // A budget beyond the points in view keeps them all, and capping it keeps the products
    // below the square of the points held in memory.
    const std::uint64_t usable = std::min(budget, total);
    shares.resize(run_lengths.size());
    for (std::size_t r = 0; r < run_lengths.size(); ++r) {
        const std::uint64_t proportional = total != 0 ? run_lengths[r] * usable / total : 0;
        // Below three points a run is drawn from its first point to its last: a run in view is
        // never left out, even where many short runs draw more points than the budget.
        const std::uint64_t target = proportional < 3 ? 2 : proportional;
        shares[r] = std::min(target, run_lengths[r]);
    }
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

// Runs: visible, clipped one point past each edge, split at undrawable points.
void LapSeries::visible_runs(double lo, double hi, bool logarithmic,
                             std::vector<std::pair<std::uint64_t, std::uint64_t>>& runs) const {
    runs.clear();
    auto first_visible = std::lower_bound(
        segments_.begin(), segments_.end(), lo,
        [&](const PointSegment& s, double v) { return points_[s.end - 1].first < v; });
    for (auto it = first_visible; it != segments_.end() && points_[it->start].first <= hi; ++it) {
        const PointSegment window = segment_window(points_, *it, {lo, hi});
        const std::uint64_t first = window.start;
        const std::uint64_t end = window.end;
        std::uint64_t run_start = first;
        for (std::uint64_t i = first; i < end;) {
            if (block_drawable(i, end, logarithmic)) {
                i = blocks_[i / kPointsPerBlock].end;
                continue;
            }
            if (breaks_value_run(points_[i].second, logarithmic)) {
                if (i > run_start)
                    runs.emplace_back(run_start, i);
                run_start = i + 1;
            }
            ++i;
        }
        if (end > run_start)
            runs.emplace_back(run_start, end);
    }
}

// Chooses the points of every visible run into scratch.chosen.
void LapSeries::choose_points(const DecimationKey& key, DecimationScratch& scratch) const {
    visible_runs(key.lo, key.hi, key.logarithmic, scratch.runs);
    scratch.lengths.resize(scratch.runs.size());
    for (std::size_t r = 0; r < scratch.runs.size(); ++r)
        scratch.lengths[r] = scratch.runs[r].second - scratch.runs[r].first;
    share_budget_into(scratch.lengths, key.budget, scratch.shares);
    scratch.chosen.clear();
    scratch.chosen_points.clear();
    scratch.chosen_ends.clear();
    for (std::size_t r = 0; r < scratch.runs.size(); ++r) {
        const std::uint64_t first = scratch.runs[r].first;
        const std::span<const SeriesPoint> run(points_.data() + first, scratch.lengths[r]);
        decimation_indices_into(run, scratch.shares[r], key.even_only, scratch.kept);
        for (std::uint64_t k : scratch.kept) {
            scratch.chosen.push_back(first + k);
            scratch.chosen_points.push_back(points_[first + k]);
        }
        scratch.chosen_ends.push_back(scratch.chosen.size());
    }
    scratch.chosen_for = key;
}

std::span<const ScreenSegment> LapSeries::decimate_into(const AxisScale& x, const AxisScale& y,
                                                        std::uint64_t budget, bool even_only,
                                                        DecimationScratch& scratch) const {
    scratch.segment_count = 0;
    if (points_.empty())
        return {};
    const VisibleRange range = visible_range(x.domain_start, x.domain_end);
    const DecimationKey key{.series = this,
                            .series_changes = change_count_,
                            .lo = range.lo,
                            .hi = range.hi,
                            .logarithmic = y.logarithmic,
                            .budget = budget,
                            .even_only = even_only};
    const bool still_valid = scratch.chosen_for == key &&
                             (scratch.chosen.empty() || scratch.chosen.back() < points_.size());
    if (!still_valid)
        choose_points(key, scratch);
    std::size_t from = 0;
    for (const std::size_t end : scratch.chosen_ends) {
        if (scratch.segment_count == scratch.segments.size())
            scratch.segments.emplace_back();
        ScreenSegment& out = scratch.segments[scratch.segment_count++];
        out.resize(end - from);
        for (std::size_t k = from; k < end; ++k) {
            const SeriesPoint& p = scratch.chosen_points[k];
            out[k - from] = {x.to_screen(p.first), y.to_screen(p.second)};
        }
        from = end;
    }
    return {scratch.segments.data(), scratch.segment_count};
}

}  // namespace kelvanor::desk::traces
