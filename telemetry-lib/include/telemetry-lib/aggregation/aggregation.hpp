#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kelvanor::telemetry {

// The built-in reduction of one channel over a range to one number, as value
// widgets, table columns and settings name it. The order is the stored index.
enum class Aggregation : std::uint8_t {
    Current = 0,
    First = 1,
    Last = 2,
    Change = 3,
    Mean = 4,
    Integral = 5,
    Median = 6,
    Min = 7,
    Max = 8,
};

// The saved names in index order: "current", "first", ..., "max".
inline constexpr std::array<std::string_view, 9> aggregation_names = {
    "current", "first", "last", "change", "mean", "integral", "median", "min", "max",
};

// What each bin of a histogram counts. The order is the stored index.
enum class HistogramWeight : std::uint8_t {
    SampleCount = 0,
    TimeOccupancy = 1,
};

inline constexpr std::array<std::string_view, 2> histogram_weight_names = {
    "sample_count",
    "time_occupancy",
};

}  // namespace kelvanor::telemetry
