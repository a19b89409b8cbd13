#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::analysis {

struct DisplaySample {
    double time = 0.0;
    std::optional<double> value;
};

// The rows of a channel worth drawing within `budget` points, ascending and
// distinct: every row when they fit; otherwise the first and last rows, both
// rows around every change between present and missing (and, for a stepped
// channel, of a present value), both rows around every break row, and the
// first minimum and maximum of equal buckets over what the budget leaves.
// Refuses a budget below two, a non-finite time or present value, and edges
// that alone pass the budget.
std::expected<std::vector<std::uint64_t>, std::string> decimate_for_plot(
    const std::vector<DisplaySample>& samples, const std::vector<std::uint64_t>& break_rows,
    bool stepped, std::uint64_t budget);

}  // namespace kelvanor::analysis
