// How long the series queries take over a one-hour outing at 60 Hz: one
// channel resampled to 4,000 grid points, and a range aggregate of the hour.

#include <benchmark/benchmark.h>

#include "../../telemetry-lib/bench/hour_outing.hpp"
#include "kelvanor-analysis-core/series/range_aggregation.hpp"
#include "kelvanor-analysis-core/series/resampled_series_query.hpp"

namespace kelvanor::analysis {
namespace {

constexpr std::uint64_t grid_points = 4000;

// Arg 0: linear interpolation; 1: previous recorded row.
void BM_ResampledHourChannelToFourThousandPoints(benchmark::State& state) {
    const telemetry::TelemetryFile file = telemetry::bench::hour_outing();
    const double span = file.time_at_sample(file.sample_count() - 1);
    const double step = span / static_cast<double>(grid_points - 1);
    const auto interpolation =
        state.range(0) == 0 ? GridInterpolation::linear : GridInterpolation::previous;
    const std::vector<telemetry::ChannelName> channels = {{"bench", "speed"}};
    for (auto _ : state) {
        auto result =
            resampled_series_query(file.storage(), 0.0, step, grid_points, interpolation, channels,
                                   standard_analysis_limits, telemetry::ExecutionInstant::max());
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["target_ms"] = 2;
}
BENCHMARK(BM_ResampledHourChannelToFourThousandPoints)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_AggregateOfAnHourOfFourChannels(benchmark::State& state) {
    const telemetry::TelemetryFile file = telemetry::bench::hour_outing();
    const std::vector<telemetry::ChannelName> channels = {
        {"bench", "speed"}, {"bench", "heading"}, {"bench", "latitude"}, {"bench", "distance"}};
    const std::vector<RequestedAggregation> aggregations = {
        telemetry::Aggregation::Mean, telemetry::Aggregation::Integral,
        telemetry::Aggregation::Median, telemetry::Aggregation::Max};
    for (auto _ : state) {
        auto result =
            aggregate_held_source(file.storage(), 0, file.sample_count(), channels, aggregations,
                                  standard_analysis_limits, telemetry::ExecutionInstant::max());
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_AggregateOfAnHourOfFourChannels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvanor::analysis

BENCHMARK_MAIN();
