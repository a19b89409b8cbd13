#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// Synthetic telemetry of known shape for validation runs.
namespace kelvanor::telemetry::scripting::validation_detail {

// 0, then steps of 0.01, 0.02 and 0.05 seconds in turn.
std::vector<double> fixture_times(std::size_t count);

struct Wave {
    double amplitude = 1.0;
    double frequency = 0.5;
    double phase = 0.0;
};

// A sine over the times, missing at every non-zero multiple of 37 and, in
// fixtures above 130 samples, at indices 100 to 109.
std::vector<std::optional<double>> wave_values(const std::vector<double>& times, Wave wave);

// The wave of the k-th channel input, shifted by `offset` (0 for math and
// events scripts, 2 for aggregations).
Wave channel_wave(std::size_t k, std::size_t offset);

}  // namespace kelvanor::telemetry::scripting::validation_detail
