// Twenty library aggregation columns over 200 laps of about 90 s at 60 Hz: the first fill (every
// cell asked in one drawing, the workers' answers applied, every cell ready again) and a redraw
// that changes no lap's data, which must answer from the cache and send nothing to the workers.
// Beside them the floor the first fill stands on: the same cells evaluated on bare threads, one
// per worker and routed as the cache routes them (by evaluator key), with no cache between.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include "kelvanor-desk/widgets/script_aggregate_cache.hpp"
#include "support/script_aggregate_workers.hpp"
#include "support/test_app.hpp"

namespace {

using namespace kelvanor;
using namespace kelvanor::desk;
namespace ts = telemetry::scripting;

constexpr std::size_t column_count = 20;
constexpr std::size_t lap_count = 200;
constexpr std::size_t samples_per_lap = 90 * 60;

std::shared_ptr<const ts::ScriptedAggregation> column_script(std::size_t column) {
    auto made = std::make_shared<ts::ScriptedAggregation>();
    made->source = std::make_shared<const std::string>(
        "return { kind = \"aggregation\", name = \"column " + std::to_string(column) + "\",\n" +
        R"(init = function(inputs) return { sum = 0 } end,
  on_sample = function(state, s, inputs) state.sum += s.value end,
  result = function(state, inputs) return state.sum end })");
    return made;
}

std::vector<ScriptAggregateLookup> lookups() {
    std::vector<std::shared_ptr<const std::vector<telemetry::TimedSample>>> laps;
    for (std::size_t lap = 0; lap < lap_count; ++lap) {
        auto samples = std::make_shared<std::vector<telemetry::TimedSample>>();
        samples->reserve(samples_per_lap);
        for (std::size_t i = 0; i < samples_per_lap; ++i)
            samples->push_back({.time = static_cast<double>(i) / 60.0,
                                .value = static_cast<double>((i + lap) % 97)});
        laps.push_back(std::move(samples));
    }
    std::vector<ScriptAggregateLookup> cells;
    for (std::size_t column = 0; column < column_count; ++column) {
        const auto script = column_script(column);
        for (std::size_t lap = 0; lap < lap_count; ++lap)
            cells.push_back(
                {.script = script,
                 .lap_first = static_cast<std::uint32_t>(lap + 1),
                 .series = {.snapshot = {.storage = lap + 1, .version = 1}, .samples = laps[lap]}});
    }
    return cells;
}

// The view showing the cells.
struct CellsView {};

// One drawing of the view: it asks for every cell while it renders, within the one update of
// its render, as a table does; what it queues goes to the workers at the end of that update.
bool all_ready(const std::vector<ScriptAggregateLookup>& cells, const kui::Entity<CellsView>& view,
               kui::App& app) {
    bool ready = true;
    app.update(view, [&](CellsView&, kui::Context<CellsView>& cx) {
        for (const auto& cell : cells)
            ready = std::holds_alternative<AggregateReady>(
                        script_aggregate_value(cell, cx.entity_id(), cx.app())) &&
                    ready;
    });
    return ready;
}

void BM_TwentyColumnsFirstFill(benchmark::State& state) {
    const auto cells = lookups();
    for (auto _ : state) {
        kui::TestApp test;
        const auto view = test.app().new_entity_with(CellsView{});
        while (!all_ready(cells, view, test.app()))
            test.run_until_parked();
    }
}
BENCHMARK(BM_TwentyColumnsFirstFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RedrawWithoutChange(benchmark::State& state) {
    const auto cells = lookups();
    kui::TestApp test;
    const auto view = test.app().new_entity_with(CellsView{});
    while (!all_ready(cells, view, test.app()))
        test.run_until_parked();
    const std::uint64_t sent = desk::testing::script_aggregate_requests_sent(test.app());
    for (auto _ : state)
        benchmark::DoNotOptimize(all_ready(cells, view, test.app()));
    state.counters["requests"] =
        static_cast<double>(desk::testing::script_aggregate_requests_sent(test.app()) - sent);
}
BENCHMARK(BM_RedrawWithoutChange)->Unit(benchmark::kMicrosecond);

void BM_BareWorkersSameCells(benchmark::State& state) {
    const auto cells = lookups();
    const std::size_t workers = aggregation_worker_count(std::thread::hardware_concurrency());
    std::vector<std::vector<AggregationRequest>> routed(workers);
    for (const auto& cell : cells) {
        const std::uint64_t evaluator = cell.script->fingerprint();
        routed[evaluator % workers].push_back(
            {.key = {.lap_first = cell.lap_first, .evaluator = evaluator},
             .snapshot = cell.series.snapshot,
             .aggregation = cell.script,
             .samples = cell.series.samples});
    }
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (const auto& requests : routed)
            threads.emplace_back([&requests] {
                AggregationCaches caches;
                for (const AggregationRequest& request : requests)
                    benchmark::DoNotOptimize(caches.evaluate(request));
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    state.counters["workers"] = static_cast<double>(workers);
    state.counters["busiest_cells"] = static_cast<double>(
        std::ranges::max(routed, {}, [](const auto& r) { return r.size(); }).size());
}
BENCHMARK(BM_BareWorkersSameCells)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
