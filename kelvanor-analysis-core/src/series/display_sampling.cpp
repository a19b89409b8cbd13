#include "kelvanor-analysis-core/series/display_sampling.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::analysis {
namespace {

bool finite_samples(const std::vector<DisplaySample>& samples) {
    for (const auto& sample : samples) {
        if (!std::isfinite(sample.time) || (sample.value && !std::isfinite(*sample.value))) {
            return false;
        }
    }
    return true;
}

bool changes_at(const std::vector<DisplaySample>& samples, std::size_t row, bool stepped) {
    const auto& before = samples[row - 1].value;
    const auto& here = samples[row].value;
    if (before.has_value() != here.has_value()) {
        return true;
    }
    return stepped && before && *before != *here;
}

// The rows that must stay: the ends, the edges of gaps and steps, the breaks.
std::vector<std::uint64_t> edge_rows(const std::vector<DisplaySample>& samples,
                                     const std::vector<std::uint64_t>& break_rows, bool stepped) {
    const std::uint64_t rows = samples.size();
    std::vector<std::uint64_t> kept = {0, rows - 1};
    for (std::uint64_t row = 1; row < rows; ++row) {
        if (changes_at(samples, row, stepped)) {
            kept.push_back(row - 1);
            kept.push_back(row);
        }
    }
    for (std::uint64_t row : break_rows) {
        if (row < rows) {
            kept.push_back(row);
            if (row > 0) {
                kept.push_back(row - 1);
            }
        }
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

void add_bucket_extremes(const std::vector<DisplaySample>& samples, std::uint64_t buckets,
                         std::vector<std::uint64_t>& kept) {
    const std::uint64_t rows = samples.size();
    for (std::uint64_t g = 0; g < buckets; ++g) {
        const std::uint64_t from = rows * g / buckets;
        const std::uint64_t to = rows * (g + 1) / buckets;
        std::optional<std::uint64_t> lowest;
        std::optional<std::uint64_t> highest;
        for (std::uint64_t row = from; row < to; ++row) {
            const auto& value = samples[row].value;
            if (!value) {
                continue;
            }
            if (!lowest || *value < *samples[*lowest].value) {
                lowest = row;
            }
            if (!highest || *value > *samples[*highest].value) {
                highest = row;
            }
        }
        if (lowest) {
            kept.push_back(*lowest);
            kept.push_back(*highest);
        }
    }
}

}  // namespace

std::expected<std::vector<std::uint64_t>, std::string> decimate_for_plot(
    const std::vector<DisplaySample>& samples, const std::vector<std::uint64_t>& break_rows,
    bool stepped, std::uint64_t budget) {
    if (budget <= 1) {
        return std::unexpected("A plot needs a budget of at least two points.");
    }
    if (!finite_samples(samples)) {
        return std::unexpected("Display samples must have finite coordinates and values.");
    }
    const std::uint64_t rows = samples.size();
    std::vector<std::uint64_t> kept;
    if (rows <= budget) {
        kept.resize(rows);
        for (std::uint64_t row = 0; row < rows; ++row) {
            kept[row] = row;
        }
        return kept;
    }
    kept = edge_rows(samples, break_rows, stepped);
    if (kept.size() > budget) {
        return std::unexpected("More than " + std::to_string(budget) +
                               " points are needed to preserve gaps and discrete changes. Increase "
                               "the budget or narrow the range.");
    }
    add_bucket_extremes(samples, (budget - kept.size()) / 2, kept);
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

}  // namespace kelvanor::analysis
