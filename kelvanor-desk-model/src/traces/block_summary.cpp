/*
 * Condenses runs of points into extrema, sum and count, and answers queries over runs of blocks
 * without visiting each block. Points are folded into per-block summaries, and the tree stores,
 * for each block, merged summaries of the power-of-two runs ending there. A query joins disjoint
 * stored runs, so no block is counted twice in the sum or count.
 */
#include "kelvanor-desk-model/traces/block_summary.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kelvanor::desk::traces {
namespace {

// The smaller of two minima where a NaN side yields the other.
double smaller(double a, double b) {
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return std::min(a, b);
}

double larger(double a, double b) {
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return std::max(a, b);
}

}  // namespace

void BlockSummary::add(double y) {
    // A NaN or infinite sample is left out of the count too, so it cannot distort sum divided by
    // count.
    if (!std::isfinite(y))
        return;
    min = std::min(min, y);
    if (y > 0.0)
        min_positive = std::min(min_positive, y);
    max = std::max(max, y);
    sum += y;
    ++count;
}

BlockSummary merge_summaries(const BlockSummary& a, const BlockSummary& b) {
    BlockSummary out;
    out.start = std::min(a.start, b.start);
    out.end = std::max(a.end, b.end);
    out.min = smaller(a.min, b.min);
    out.min_positive = smaller(a.min_positive, b.min_positive);
    out.max = larger(a.max, b.max);
    out.sum = a.sum + b.sum;
    out.count = a.count + b.count;
    return out;
}

BlockSummary summarise_points(std::span<const std::pair<double, double>> points,
                              std::uint64_t start, std::uint64_t end) {
    BlockSummary summary;
    summary.start = start;
    summary.end = end;
    // The bounds index the whole span, so end must not exceed its size; start >= end leaves the
    // summary without samples.
    for (std::uint64_t i = start; i < end; ++i)
        summary.add(points[i].second);
    return summary;
}

void BlockTree::rebuild_from(std::span<const BlockSummary> blocks, std::size_t first) {
    // An entry depends only on its own and earlier blocks, so those before first stay valid; first
    // must not lie past the earliest changed block.
    levels_.resize(std::min(first, levels_.size()));
    for (std::size_t a = levels_.size(); a < blocks.size(); ++a) {
        std::vector<BlockSummary> list;
        list.reserve(std::bit_width(a + 1));
        list.push_back(blocks[a]);
        // Entry j covers the 2^j blocks ending at a. For a = 5, j = 2 joins blocks 4-5 with blocks
        // 2-3 from levels_[3][1].
        for (std::size_t j = 1; (std::size_t{1} << j) <= a + 1; ++j) {
            const std::size_t half = std::size_t{1} << (j - 1);
            list.push_back(merge_summaries(list[j - 1], levels_[a - half][j - 1]));
        }
        levels_.push_back(std::move(list));
    }
}

std::optional<BlockSummary> BlockTree::query(std::size_t first, std::size_t end) const {
    end = std::min(end, levels_.size());
    if (first >= end)
        return std::nullopt;
    std::optional<BlockSummary> out;
    // Cover [first, end) from its end backwards with the largest power of two that fits.
    std::size_t covered_end = end;
    while (covered_end > first) {
        // For [2, 9) the steps take blocks 5-8, then 3-4, then 2.
        const std::size_t left = covered_end - first;
        const std::size_t j = std::bit_width(left) - 1;
        const BlockSummary& part = levels_[covered_end - 1][j];
        out = out ? merge_summaries(*out, part) : part;
        covered_end -= std::size_t{1} << j;
    }
    // Blocks without a finite sample give the same answer as an empty range.
    if (!out || out->count == 0)
        return std::nullopt;
    return out;
}

}  // namespace kelvanor::desk::traces
