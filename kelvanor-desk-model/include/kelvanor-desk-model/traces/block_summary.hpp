#pragma once
// Range summaries of a drawn series: one summary per 256 points and a power-of-two suffix table
// over them, so that the minimum, maximum and sum of any point range cost O(256 + log blocks).

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kelvanor::desk::traces {

inline constexpr std::uint64_t kPointsPerBlock = 256;

// The finite y values of the points [start, end). Empty: min and min_positive +inf, max -inf.
struct BlockSummary {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
    double min = std::numeric_limits<double>::infinity();
    double min_positive = std::numeric_limits<double>::infinity();  // smallest y > 0
    double max = -std::numeric_limits<double>::infinity();
    double sum = 0.0;
    std::uint64_t count = 0;

    // Folds one y in; non-finite values only widen the range [start, end).
    void add(double y);
    friend bool operator==(const BlockSummary&, const BlockSummary&) = default;
};

// Merges two summaries: the wider range, the smaller minima (a NaN side yields the other), the
// larger maximum, and the sums and counts added.
BlockSummary merge_summaries(const BlockSummary& a, const BlockSummary& b);

// The summary of points [start, end) computed from their y values.
BlockSummary summarise_points(std::span<const std::pair<double, double>> points,
                              std::uint64_t start, std::uint64_t end);

// For every block index a the summaries of the 2^j blocks ending at a, for all 2^j <= a + 1.
class BlockTree {
  public:
    // Drops the lists of blocks >= first and recomputes them from `blocks`.
    void rebuild_from(std::span<const BlockSummary> blocks, std::size_t first);
    // The summary of blocks [first, end); nothing when that range holds no finite value.
    std::optional<BlockSummary> query(std::size_t first, std::size_t end) const;
    std::size_t size() const { return levels_.size(); }

  private:
    std::vector<std::vector<BlockSummary>> levels_;  // levels_[a][j]
};

}  // namespace kelvanor::desk::traces
