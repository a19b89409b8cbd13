/*
 * Picks which rows of a series to keep when there are more than a point budget allows.
 * decimate_for_plot refuses input that is not finite, returns all rows if they fit, and otherwise
 * keeps the edge rows and spends the rest of the budget on the lowest and highest row of
 * near-equal buckets. The helpers have a fast path over a float column without missing entries and
 * a row-by-row path for other columns. Row numbers are relative to the window, and DisplayRows
 * adds the window's first entry when it reads the column.
 */
#include "kelvanor-analysis-core/series/display_sampling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace kelvanor::analysis {
namespace {

bool finite_rows(const DisplayRows& rows) {
    const std::span<const double> dense = rows.dense_floats();
    if (!dense.empty()) {
        // Written so that it vectorises: NaN fails the comparison too.
        constexpr double largest = std::numeric_limits<double>::max();
        bool finite = true;
        for (std::size_t row = 0; row < dense.size(); ++row) {
            // The bitwise & evaluates both sides and the loop has no early exit, which keeps it
            // free of branches. An infinity exceeds the largest double and so fails as well.
            finite &= (std::abs(dense[row]) <= largest) & (std::abs(rows.times[row]) <= largest);
        }
        return finite;
    }
    for (std::uint64_t row = 0; row < rows.size(); ++row) {
        // Times must be finite even on rows without a value, while a value is looked at only where
        // it is present.
        if (!std::isfinite(rows.times[row]) ||
            (rows.present(row) && !std::isfinite(rows.value(row)))) {
            return false;
        }
    }
    return true;
}

// Compares a row with the one before it, so row must be at least 1. Two missing rows in succession
// are no change.
bool changes_at(const DisplayRows& rows, std::uint64_t row, bool stepped) {
    const bool before = rows.present(row - 1);
    const bool here = rows.present(row);
    if (before != here) {
        return true;
    }
    return stepped && here && rows.value(row - 1) != rows.value(row);
}

// The rows that must stay: the ends, the edges of gaps and steps, the breaks.
std::vector<std::uint64_t> edge_rows(const DisplayRows& rows,
                                     const std::vector<std::uint64_t>& break_rows, bool stepped) {
    const std::uint64_t count = rows.size();
    // count - 1 would wrap on an empty window; decimate_for_plot gets here only with a count above
    // a budget of at least 2.
    std::vector<std::uint64_t> kept = {0, count - 1};
    // A float column without missing entries has no gaps, and steps only count when stepped.
    const bool without_edges = !stepped && !rows.dense_floats().empty();
    for (std::uint64_t row = 1; !without_edges && row < count; ++row) {
        if (changes_at(rows, row, stepped)) {
            kept.push_back(row - 1);
            kept.push_back(row);
        }
    }
    for (std::uint64_t row : break_rows) {
        if (row < count) {
            kept.push_back(row);
            // A break at row 5 keeps rows 4 and 5, the two sides of the cut; row 0 has nothing
            // before it.
            if (row > 0) {
                kept.push_back(row - 1);
            }
        }
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

// The lowest and highest value of a bucket, over four running pairs so that
// the comparisons do not wait on each other.
std::pair<double, double> value_range(std::span<const double> values) {
    double low0 = values[0];
    double low1 = low0;
    double low2 = low0;
    double low3 = low0;
    double high0 = low0;
    double high1 = low0;
    double high2 = low0;
    double high3 = low0;
    // Row 0 already seeds all the running values. With 10 values the steps of four cover rows 1 to
    // 8 and the second loop takes row 9.
    std::size_t row = 1;
    for (; row + 4 <= values.size(); row += 4) {
        low0 = std::min(low0, values[row]);
        low1 = std::min(low1, values[row + 1]);
        low2 = std::min(low2, values[row + 2]);
        low3 = std::min(low3, values[row + 3]);
        high0 = std::max(high0, values[row]);
        high1 = std::max(high1, values[row + 1]);
        high2 = std::max(high2, values[row + 2]);
        high3 = std::max(high3, values[row + 3]);
    }
    for (; row < values.size(); ++row) {
        low0 = std::min(low0, values[row]);
        high0 = std::max(high0, values[row]);
    }
    return {std::min({low0, low1, low2, low3}), std::max({high0, high1, high2, high3})};
}

// The first row of each bucket that holds its lowest value and the first that
// holds its highest (the values are finite).
void add_dense_bucket_extremes(std::span<const double> values, std::uint64_t buckets,
                               std::vector<std::uint64_t>& kept) {
    const std::uint64_t count = values.size();
    for (std::uint64_t g = 0; g < buckets; ++g) {
        // Multiplying before dividing spreads the remainder and leaves no row out: 10 rows in 3
        // buckets start at 0, 3 and 6, and the last one ends at 10.
        const std::uint64_t from = count * g / buckets;
        const std::uint64_t to = count * (g + 1) / buckets;
        // value_range reads values[0], so an empty bucket must not reach it.
        if (from == to) {
            continue;
        }
        const std::span<const double> bucket = values.subspan(from, to - from);
        const auto [low, high] = value_range(bucket);
        // The extremes are values of this very bucket, so the search by equality finds them. A
        // flat bucket pushes the same row twice, and decimate_for_plot removes the copy.
        kept.push_back(from + static_cast<std::uint64_t>(
                                  std::find(bucket.begin(), bucket.end(), low) - bucket.begin()));
        kept.push_back(from + static_cast<std::uint64_t>(
                                  std::find(bucket.begin(), bucket.end(), high) - bucket.begin()));
    }
}

void add_bucket_extremes(const DisplayRows& rows, std::uint64_t buckets,
                         std::vector<std::uint64_t>& kept) {
    if (const auto dense = rows.dense_floats(); !dense.empty()) {
        add_dense_bucket_extremes(dense, buckets, kept);
        return;
    }
    const std::uint64_t count = rows.size();
    for (std::uint64_t g = 0; g < buckets; ++g) {
        const std::uint64_t from = count * g / buckets;
        const std::uint64_t to = count * (g + 1) / buckets;
        std::optional<std::uint64_t> lowest;
        std::optional<std::uint64_t> highest;
        double low = 0.0;
        double high = 0.0;
        for (std::uint64_t row = from; row < to; ++row) {
            if (!rows.present(row)) {
                continue;
            }
            const double value = rows.value(row);
            if (!lowest || value < low) {
                lowest = row;
                low = value;
            }
            if (!highest || value > high) {
                highest = row;
                high = value;
            }
        }
        // The first present row sets both extremes, so highest is set whenever lowest is; a bucket
        // without present rows adds nothing.
        if (lowest) {
            kept.push_back(*lowest);
            kept.push_back(*highest);
        }
    }
}

}  // namespace

std::span<const double> DisplayRows::dense_floats() const {
    // Presence is counted over the whole column, so a missing entry outside the window also sends
    // callers down the row-by-row path.
    if (!column->is_float() || column->present().count() != column->present().length()) {
        return {};
    }
    return column->dense_floats().subspan(first, times.size());
}

double DisplayRows::value(std::uint64_t row) const {
    const std::uint64_t at = first + row;
    return column->is_int() ? static_cast<double>(column->dense_ints()[at])
                            : column->dense_floats()[at];
}

std::expected<std::vector<std::uint64_t>, std::string> decimate_for_plot(
    const DisplayRows& rows, const std::vector<std::uint64_t>& break_rows, bool stepped,
    std::uint64_t budget) {
    if (budget <= 1) {
        return std::unexpected("A plot needs a budget of at least two points.");
    }
    if (!finite_rows(rows)) {
        return std::unexpected("Display samples must have finite coordinates and values.");
    }
    const std::uint64_t count = rows.size();
    std::vector<std::uint64_t> kept;
    if (count <= budget) {
        kept.resize(count);
        for (std::uint64_t row = 0; row < count; ++row) {
            kept[row] = row;
        }
        return kept;
    }
    kept = edge_rows(rows, break_rows, stepped);
    if (kept.size() > budget) {
        return std::unexpected("More than " + std::to_string(budget) +
                               " points are needed to preserve gaps and discrete changes. Increase "
                               "the budget or narrow the range.");
    }
    // A bucket adds at most two rows, which keeps the total within the budget: a budget of 100
    // with 11 edge rows gives 44 buckets and at most 99 rows. With fewer than two places left
    // there are no buckets.
    add_bucket_extremes(rows, (budget - kept.size()) / 2, kept);
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

}  // namespace kelvanor::analysis
