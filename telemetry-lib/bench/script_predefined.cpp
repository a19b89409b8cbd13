// Scripts that read sample.predefined over a one-hour 60 Hz outing: a
// recorded channel at each row, and a computed one through the run's lap
// values, against the same script reading a bound input.
#include <benchmark/benchmark.h>

#include "hour_outing.hpp"

#include <cmath>
#include <stdexcept>

#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/telemetry_files/building.hpp"

namespace {

using namespace kelvanor::telemetry;
using namespace kelvanor::telemetry::scripting;

using bench::hour_outing;
using bench::kHourAt60Hz;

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
