/*
 * Adapts two spans of timed samples to pair_series_by_time, which takes a series as its size and
 * index-based accessors for time and value.
 */
#include "support/timed_series.hpp"

namespace kelvanor::desk::testing {

std::vector<ScatterSample> pair_timed_series(std::span<const TimedValue> x,
                                             std::span<const TimedValue> y) {
    return pair_series_by_time(
        x.size(), [&](std::size_t i) { return x[i].time; },
        [&](std::size_t i) { return x[i].value; }, y.size(),
        [&](std::size_t j) { return y[j].time; }, [&](std::size_t j) { return y[j].value; });
}

}  // namespace kelvanor::desk::testing
