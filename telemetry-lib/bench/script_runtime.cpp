// The script runtime's main road: a scripted math channel evaluated over a
// one-hour 60 Hz outing through resolution, session, callbacks, emission,
// placement and column; the same channel from the run cache; eight outings at
// once; and the derived channels over the same outing.
#include <benchmark/benchmark.h>

#include "hour_outing.hpp"

#include <cmath>
#include <stdexcept>

#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/channels/derived_channels.hpp"
#include "telemetry-lib/scripting/execution/script_evaluation.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace {

using namespace kelvanor::telemetry;
using namespace kelvanor::telemetry::scripting;

using bench::hour_outing;
using bench::kHourAt60Hz;

// The speed input is bound to the predefined speed channel, so the script runs without a binding
// from the caller.
constexpr const char* kFiveLineChannel = R"luau(
return { name = "Speed (km/h)", unit = "km/h",
    inputs = { { name = "speed", kind = "channel", default = { predefined = "speed" } } },
    on_sample = function(state, sample, emit)
        emit({ timestamp = sample.time, value = sample.channels.speed * 3.6 })
    end }
)luau";

// A script that does not parse throws here, before anything is timed.
ScriptedMathChannel five_line_channel() {
    auto meta = parse_script_meta_cached(kFiveLineChannel, {});
    if (!meta)
        throw std::runtime_error(meta.error().fmt());
    return ScriptedMathChannel::from_declaration(**meta, kFiveLineChannel, std::nullopt);
}

void BM_ScriptedChannelWholePath(benchmark::State& state) {
    TelemetryFile file = hour_outing();
    FileOutingView view(file);
    Channel channel = MathChannel::scripted(five_line_channel());
    for (auto _ : state) {
        // The finished run is kept for the file, so without the purge later iterations would be
        // answered from the cache and time a lookup instead of an evaluation.
        purge_script_math_runs(file);
        auto column = evaluate_channel(channel, view);
        // The column must have one cell per row of the outing; a shorter one would make the time
        // per row meaningless.
        if (!column || column->size() != kHourAt60Hz) {
            state.SkipWithError("evaluation failed");
            return;
        }
        benchmark::DoNotOptimize(column->data());
    }
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kHourAt60Hz),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Wall time is used because the script runs on a worker, whose work the calling thread's CPU time
// would leave out.
BENCHMARK(BM_ScriptedChannelWholePath)->Unit(benchmark::kMillisecond)->UseRealTime();

// The run alone, on the calling thread (no worker, no column).
void BM_ScriptedChannelRunOnly(benchmark::State& state) {
    bench::run_over_hour_outing(state, OutingRunRequest::of_channel(five_line_channel(), "bench"));
}
BENCHMARK(BM_ScriptedChannelRunOnly)->Unit(benchmark::kMillisecond);

void BM_ScriptedChannelFromRunCache(benchmark::State& state) {
    TelemetryFile file = hour_outing();
    OutingPart part{file, std::nullopt};
    ScriptedMathChannel definition = five_line_channel();
    auto first = run_script_math_channel(definition, part, nullptr, EvaluationAxis::Laptime);
    // The first run has to start and also finish before timing begins; otherwise the loop could
    // meet a run still in progress instead of a completed one.
    if (!first || !(*first)->wait()) {
        state.SkipWithError("first run failed");
        return;
    }
    for (auto _ : state) {
        // Same definition, part and axis as the first run, so the cache can answer. The result is
        // not waited for, which leaves the lookup alone in the measurement.
        auto again = run_script_math_channel(definition, part, nullptr, EvaluationAxis::Laptime);
        benchmark::DoNotOptimize(again);
    }
    purge_script_math_runs(file);
}
BENCHMARK(BM_ScriptedChannelFromRunCache)->Unit(benchmark::kNanosecond);

// Outings evaluated at once on their workers; compare items per second with
// the single-outing case.
void BM_OutingsAtOnce(benchmark::State& state) {
    std::vector<TelemetryFile> files;
    // Each run gets a file of its own.
    for (int i = 0; i < state.range(0); ++i)
        files.push_back(hour_outing());
    auto request = OutingRunRequest::of_channel(five_line_channel(), "bench");
    for (auto _ : state) {
        // All runs are started before the first is waited for. Waiting inside the starting loop
        // would run the outings one after another and measure no overlap.
        std::vector<std::shared_ptr<ScriptEvaluation>> runs;
        for (const auto& file : files) {
            runs.push_back(ScriptEvaluation::start(request));
            runs.back()->run_over(OutingPart{file, std::nullopt});
        }
        for (const auto& run : runs) {
            if (!run->wait()) {
                state.SkipWithError("run failed");
                return;
            }
        }
    }
    // Items count the rows of all outings: with eight files an iteration processes eight times the
    // rows, so perfect scaling would show eight times the items per second of the case with one.
    state.SetItemsProcessed(state.iterations() * state.range(0) * kHourAt60Hz);
}
BENCHMARK(BM_OutingsAtOnce)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The function is a template argument, so one body serves each derived channel; the names given at
// registration replace the template spelling in the report.
template <Column (*Compute)(const OutingView&)>
void BM_DerivedChannel(benchmark::State& state) {
    TelemetryFile file = hour_outing();
    FileOutingView view(file);
    for (auto _ : state) {
        Column column = Compute(view);
        benchmark::DoNotOptimize(column.data());
    }
}
BENCHMARK(BM_DerivedChannel<compute_yaw_rate>)->Name("BM_YawRate")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DerivedChannel<compute_lateral_g>)->Name("BM_LateralG")->Unit(benchmark::kMillisecond);

void BM_GaussianSmoothing(benchmark::State& state) {
    TelemetryFile file = hour_outing();
    FileOutingView view(file);
    Column speed = view.base_column(BaseChannel::Speed);
    // Benchmark arguments are integers, so the smoothing amount is passed in hundredths: 50
    // becomes 0.5.
    double amount = static_cast<double>(state.range(0)) / 100.0;
    for (auto _ : state) {
        auto column = smooth_channel(view, speed, amount);
        benchmark::DoNotOptimize(column);
    }
}
BENCHMARK(BM_GaussianSmoothing)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
