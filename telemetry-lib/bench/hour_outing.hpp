#pragma once

// The synthetic outing the script benchmarks run over: one hour at 60 Hz whose speed and
// heading vary smoothly, with the mandatory channels of system "bench"; and the loop that
// runs a script over it on the calling thread.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry::bench {

inline constexpr std::size_t kHourAt60Hz = 216'000;

inline TelemetryFile hour_outing() {
    std::vector<double> times(kHourAt60Hz), speed(kHourAt60Hz), heading(kHourAt60Hz),
        lat(kHourAt60Hz), lon(kHourAt60Hz), distance(kHourAt60Hz);
    for (std::size_t i = 0; i < kHourAt60Hz; ++i) {
        double t = static_cast<double>(i) / 60.0;
        times[i] = t;
        speed[i] = 40 + 20 * std::sin(t / 7);
        heading[i] = std::fmod(t * 3, 360.0);
        lat[i] = 47.2 + 1e-4 * std::sin(t / 90);
        lon[i] = 14.7 + 1e-4 * std::cos(t / 90);
        distance[i] = t * 40;
    }
    auto channel = [](const char* name, std::vector<double> values, CanonicalUnit unit) {
        return TelemetryChannel{ChannelValues::floats(std::move(values)),
                                ChannelName("bench", name), unit};
    };
    auto samples = TelemetrySamples::with_names(MandatoryChannelNames::for_system("bench"));
    samples.timestamps = std::move(times);
    samples.channels.push_back(channel("speed", std::move(speed), CanonicalUnit::Speed));
    samples.channels.push_back(channel("heading", std::move(heading), CanonicalUnit::Angle));
    samples.channels.push_back(channel("latitude", std::move(lat), CanonicalUnit::Angle));
    samples.channels.push_back(channel("longitude", std::move(lon), CanonicalUnit::Angle));
    samples.channels.push_back(channel("distance", std::move(distance), CanonicalUnit::Distance));
    auto file = TelemetryFile::from_samples(std::move(samples));
    if (!file)
        throw std::runtime_error(file.error().message);
    return *file;
}

// Runs the request over the hour outing once per iteration, reporting the time per row.
inline void run_over_hour_outing(benchmark::State& state,
                                 const scripting::OutingRunRequest& request) {
    TelemetryFile file = hour_outing();
    scripting::FileOutingView view(file);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    for (auto _ : state) {
        auto output = scripting::execute_script_on_outing(request, view, cancel);
        if (!output) {
            state.SkipWithError(output.error().fmt().c_str());
            return;
        }
    }
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kHourAt60Hz),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace kelvanor::telemetry::bench
