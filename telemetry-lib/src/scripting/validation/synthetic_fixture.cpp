/*
 * Computes times and sine waves from fixed formulas, so equal arguments give equal fixtures and a
 * diagnostic can be reproduced.
 */
#include "scripting/validation/synthetic_fixture.hpp"

#include <cmath>
#include <numbers>

namespace kelvanor::telemetry::scripting::validation_detail {

std::vector<double> fixture_times(std::size_t count) {
    constexpr double kSteps[] = {0.01, 0.02, 0.05};
    std::vector<double> times(count);
    // Starts at 1 because the first time stays 0. Five samples lie at 0, 0.01, 0.03, 0.08 and
    // 0.09.
    for (std::size_t i = 1; i < count; ++i)
        times[i] = times[i - 1] + kSteps[(i - 1) % 3];
    return times;
}

std::vector<std::optional<double>> wave_values(const std::vector<double>& times, Wave wave) {
    std::size_t n = times.size();
    std::vector<std::optional<double>> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Index 0 needs its own test, as 0 % 37 is 0 too. With 200 samples, 37, 74, 111, 148, 185
        // and 100 to 109 are missing.
        bool missing = (i != 0 && i % 37 == 0) || (n > 130 && i >= 100 && i <= 109);
        if (!missing)
            values[i] = wave.amplitude *
                        std::sin(2.0 * std::numbers::pi * wave.frequency * times[i] + wave.phase);
    }
    return values;
}

Wave channel_wave(std::size_t k, std::size_t offset) {
    constexpr double kAmplitudes[] = {1.0, 10.0, 100.0};
    // Amplitudes repeat after three channels while frequency and phase keep growing, so waves stay
    // distinct.
    std::size_t shifted = k + offset;
    return {kAmplitudes[shifted % 3], 0.3 * static_cast<double>(shifted) + 0.5,
            static_cast<double>(shifted)};
}

}  // namespace kelvanor::telemetry::scripting::validation_detail
