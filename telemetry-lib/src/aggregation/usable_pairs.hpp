#pragma once

#include <cmath>
#include <span>

#include "telemetry-lib/aggregation/timed_sample.hpp"

namespace kelvanor::telemetry::aggregation_detail {

inline bool is_finite_point(const TimedSample& s) {
    return s.value && std::isfinite(s.time) && std::isfinite(*s.value);
}

// Calls f(a, b, dt) for every two consecutive finite points whose time step
// is finite and positive; a sample without a value breaks the pair.
template <typename F>
void for_each_usable_pair(std::span<const TimedSample> samples, F f) {
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const TimedSample& a = samples[i - 1];
        const TimedSample& b = samples[i];
        if (!is_finite_point(a) || !is_finite_point(b))
            continue;
        double dt = b.time - a.time;
        if (std::isfinite(dt) && dt > 0.0)
            f(*a.value, *b.value, dt);
    }
}

}  // namespace kelvanor::telemetry::aggregation_detail
