#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kelvanor::telemetry::scripting {

// How far a time read back from a run's output may lie from a sample's time.
inline constexpr double kOutputTimeTolerance = 1e-6;

// The sample an output at `timestamp` belongs to, among a run's sample times
// (ascending, distinct), read as the outing's fractional sample position
// there: any time below 1e-6 is the first sample; otherwise the first sample
// not before the time, when within 1e-6 of it; otherwise the sample before,
// when the time lies less than a millionth of the step from it to the next.
// Nothing for a time between samples, before the first or past the last, or
// in the break before a sample that `after_gap` (ascending sample indices)
// lists as the first after a recorded discontinuity. The search starts after
// sample `from` (say, the previous answer) when that sample lies before the
// timestamp: emissions mostly name the newest samples.
std::optional<std::size_t> sample_for_output_time(std::span<const double> sample_times,
                                                  double timestamp,
                                                  std::span<const std::size_t> after_gap,
                                                  std::size_t from = 0);

}  // namespace kelvanor::telemetry::scripting
