// Scripts that read sample.predefined over a one-hour 60 Hz outing: a
// recorded channel at each row, and a computed one through the run's lap
// values, against the same script reading a bound input.
#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>

#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/telemetry_files/building.hpp"

namespace {

using namespace kelvanor::telemetry;
using namespace kelvanor::telemetry::scripting;

constexpr std::size_t kHourAt60Hz = 216'000;

TelemetryFile hour_outing() {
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

constexpr const char* kBoundSpeed = R"luau(
return { name = "bound", inputs = { { name = "v", kind = "channel", default = { predefined = "speed" } } },
    on_sample = function(state, sample, emit) emit { timestamp = sample.time, value = sample.channels.v } end }
)luau";
constexpr const char* kPredefinedSpeed = R"luau(
return { name = "recorded",
    on_sample = function(state, sample, emit) emit { timestamp = sample.time, value = sample.predefined.speed } end }
)luau";
constexpr const char* kPredefinedYawRate = R"luau(
return { name = "computed",
    on_sample = function(state, sample, emit)
        emit { timestamp = sample.time, value = sample.predefined.computed_yaw_rate }
    end }
)luau";

void run_script(benchmark::State& state, const char* source) {
    TelemetryFile file = hour_outing();
    FileOutingView view(file);
    OutingRunRequest request;
    request.source = source;
    request.name = "bench";
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    for (auto _ : state) {
        auto output = execute_script_on_outing(request, view, cancel);
        if (!output) {
            state.SkipWithError(output.error().fmt().c_str());
            return;
        }
    }
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kHourAt60Hz),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BoundInputSpeed(benchmark::State& state) {
    run_script(state, kBoundSpeed);
}
void BM_PredefinedRecordedSpeed(benchmark::State& state) {
    run_script(state, kPredefinedSpeed);
}
void BM_PredefinedComputedYawRate(benchmark::State& state) {
    run_script(state, kPredefinedYawRate);
}
BENCHMARK(BM_BoundInputSpeed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PredefinedRecordedSpeed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PredefinedComputedYawRate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
