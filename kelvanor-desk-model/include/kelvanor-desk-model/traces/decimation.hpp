#pragma once
// Reducing a run of points to a point budget before drawing: every point when it fits, evenly
// spaced indices (first and last kept) in compact mode or for tiny budgets, else
// Largest-Triangle-Three-Buckets with buckets of equal point count.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kelvanor-desk-model/traces/axis_scale.hpp"
#include "kelvanor-desk-model/traces/series_chunk.hpp"

namespace kelvanor::desk::traces {

// What a decimation chose its points for. The choice depends on the visible x domain and the
// budget, never on the pixels the scales map to: a new y range (or height) maps the chosen
// points again without choosing them again.
struct DecimationKey {
    const void* series = nullptr;
    std::uint64_t series_changes = 0;
    double lo = 0.0;
    double hi = 0.0;
    bool logarithmic = false;
    std::uint64_t budget = 0;
    bool even_only = false;
    bool operator==(const DecimationKey&) const = default;
};

// Buffers one decimation reuses from the last: a plot decimates every layer of every frame, and
// fresh memory for each would cost more than the decimation itself. Kept per layer, they also
// remember the points chosen last.
struct DecimationScratch {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    std::vector<std::uint64_t> lengths;
    std::vector<std::uint64_t> shares;
    std::vector<std::uint64_t> kept;
    // The points the last decimation chose, all polylines after each other, and where each
    // polyline ends among them.
    std::optional<DecimationKey> chosen_for;
    std::vector<std::uint64_t> chosen;
    // The chosen points themselves, side by side: mapping them again for a new y range then
    // reads one small array instead of reaching into the whole series point by point.
    std::vector<SeriesPoint> chosen_points;
    std::vector<std::size_t> chosen_ends;
    // The polylines of the last decimation are the first `segment_count`; the rest keep their
    // capacity for the next.
    std::vector<ScreenSegment> segments;
    std::size_t segment_count = 0;
};

// The indices that decimation keeps of a run of n points with this target, into `out` (its old
// content replaced).
void decimation_indices_into(std::span<const SeriesPoint> run, std::uint64_t target, bool even_only,
                             std::vector<std::uint64_t>& out);

// The points each run keeps: its part of the budget by length, floor(length x budget / total),
// raised to its first and last point when below three, and never more than it holds. Every run
// keeps at least two points (or all of one or two), so many short runs may together keep more
// than the budget: a line in view is never dropped to stay within it. Into `shares`.
void share_budget_into(std::span<const std::uint64_t> run_lengths, std::uint64_t budget,
                       std::vector<std::uint64_t>& shares);

}  // namespace kelvanor::desk::traces
