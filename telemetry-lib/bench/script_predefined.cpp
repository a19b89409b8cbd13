// Scripts that read sample.predefined over a one-hour 60 Hz outing: a
// recorded channel at each row, and a computed one through the run's lap
// values, against the same script reading a bound input.
#include <benchmark/benchmark.h>

#include "hour_outing.hpp"

#include "telemetry-lib/scripting/execution/script_outing_run.hpp"

namespace {

using namespace kelvanor::telemetry;
using namespace kelvanor::telemetry::scripting;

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
    OutingRunRequest request;
    request.source = source;
    request.name = "bench";
    bench::run_over_hour_outing(state, request);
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
