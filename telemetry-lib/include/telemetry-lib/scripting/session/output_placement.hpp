#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kelvanor::telemetry::scripting {

// How far an emitted timestamp may lie from the time of the row it lands on.
inline constexpr double kOutputTimeTolerance = 1e-6;

// The row whose time lies within the tolerance of `timestamp` (the nearest
// one when two do), among rows in ascending time order; nothing when no row
// is that close. Timestamps far before the first row find nothing.
std::optional<std::size_t> row_for_timestamp(std::span<const double> row_times, double timestamp);

// The same row, for a caller that places timestamps mostly in ascending
// order: the search starts after row `from` (say, the previous answer) when
// that row lies before the timestamp, and is the full search otherwise.
std::optional<std::size_t> row_for_timestamp_from(std::span<const double> row_times,
                                                  double timestamp, std::size_t from);

}  // namespace kelvanor::telemetry::scripting
