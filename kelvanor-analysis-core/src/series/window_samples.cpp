/*
 * Pairs a window of times with the column values that start at row first, giving one sample per
 * time.
 */
#include "kelvanor-analysis-core/series/window_samples.hpp"

namespace kelvanor::analysis {

std::vector<WindowSample> window_channel_samples(std::span<const double> times,
                                                 const telemetry::ChannelValues& column,
                                                 std::uint64_t first) {
    std::vector<WindowSample> samples;
    // An empty window returns before the range check, so first may then have any value.
    if (times.empty()) {
        return samples;
    }
    // The first test keeps the subtraction from wrapping, and subtracting avoids an overflow in
    // first + times.size().
    if (first > column.size() || times.size() > column.size() - first) {
        telemetry::fail_invariant("window samples read past their column");
    }
    samples.resize(times.size());
    const bool integers = column.is_int();
    for (std::size_t row = 0; row < times.size(); ++row) {
        const std::uint64_t at = first + row;
        WindowSample& sample = samples[row];
        sample.time = times[row];
        sample.present = column.is_present(at);
        // An absent row keeps its time and the default value.
        if (sample.present) {
            sample.value =
                integers ? static_cast<double>(column.dense_ints()[at]) : column.dense_floats()[at];
        }
    }
    return samples;
}

}  // namespace kelvanor::analysis
