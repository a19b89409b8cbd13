// One library aggregation script over laps of about 90 s at 60 Hz, as a script aggregation
// worker runs it: the script compiled into its own engine, then one lap evaluated from a fresh
// state. The floor under the desk's twenty-column first fill.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "telemetry-lib/scripting/aggregation/aggregation_choice.hpp"
#include "telemetry-lib/scripting/aggregation/aggregation_script.hpp"

namespace {

using namespace kelvanor::telemetry;
namespace ts = kelvanor::telemetry::scripting;

constexpr std::size_t samples_per_lap = 90 * 60;
const ts::ScriptLimits limits{.memory_limit = 64ull << 20, .time_limit = std::chrono::seconds(2)};

ts::ScriptedAggregation summing_script() {
    ts::ScriptedAggregation made;
    made.source = std::make_shared<const std::string>(
        R"(return { kind = "aggregation", name = "sum",
  init = function(inputs) return { sum = 0 } end,
  on_sample = function(state, s, inputs) state.sum += s.value end,
  result = function(state, inputs) return state.sum end })");
    return made;
}

std::vector<TimedSample> lap_samples() {
    std::vector<TimedSample> samples;
    samples.reserve(samples_per_lap);
    for (std::size_t i = 0; i < samples_per_lap; ++i)
        samples.push_back(
            {.time = static_cast<double>(i) / 60.0, .value = static_cast<double>(i % 97)});
    return samples;
}

void BM_CompileAggregationScript(benchmark::State& state) {
    const ts::ScriptedAggregation script = summing_script();
    for (auto _ : state)
        benchmark::DoNotOptimize(ts::prepare_aggregation(script, limits));
}
BENCHMARK(BM_CompileAggregationScript)->Unit(benchmark::kMicrosecond);

void BM_EvaluateOneLap(benchmark::State& state) {
    auto script = ts::prepare_aggregation(summing_script(), limits);
    if (!script) {
        state.SkipWithError("the script does not compile");
        return;
    }
    const std::vector<TimedSample> samples = lap_samples();
    const ts::ChannelSamples channels;
    for (auto _ : state)
        benchmark::DoNotOptimize(script->evaluate_range(samples, channels));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * samples_per_lap));
}
BENCHMARK(BM_EvaluateOneLap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
