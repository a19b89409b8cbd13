#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_values.hpp"

namespace kelvanor::analysis {

// Consecutive rows of one channel: row r is the column's entry first + r, at
// times[r]. The column is read in place, never copied.
struct DisplayRows {
    std::span<const double> times;
    const telemetry::ChannelValues* column = nullptr;
    std::uint64_t first = 0;

    std::uint64_t size() const { return times.size(); }
    bool present(std::uint64_t row) const { return column->is_present(first + row); }
    // The rows' floats when the column is a float column without a missing
    // entry: the common case, scanned without per-row presence lookups.
    std::span<const double> dense_floats() const;
    // The entry as a float (integers converted); meaningful only when present.
    double value(std::uint64_t row) const;
};

// The rows worth drawing within `budget` points, ascending and distinct:
// every row when they fit; otherwise the first and last rows, both rows
// around every change between present and missing (and, for a stepped
// channel, of a present value), both rows around every break row, and the
// first minimum and maximum of equal buckets over what the budget leaves.
// Refuses a budget below two, a non-finite time or present value, and edges
// that alone pass the budget.
std::expected<std::vector<std::uint64_t>, std::string> decimate_for_plot(
    const DisplayRows& rows, const std::vector<std::uint64_t>& break_rows, bool stepped,
    std::uint64_t budget);

}  // namespace kelvanor::analysis
