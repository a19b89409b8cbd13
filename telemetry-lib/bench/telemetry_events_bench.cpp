// Inserting many events and querying plot windows of a file with many events.
#include <benchmark/benchmark.h>

#include "telemetry-lib/telemetry_files/telemetry_events.hpp"

namespace kelvanor::telemetry {
namespace {

// Events start a quarter second apart and last 0 to 12 seconds, so neighbours overlap: event 12
// runs from 3.0 to 15.0, while event 13 starts and ends at 3.25.
std::vector<TelemetryEvent> many_events(std::size_t count) {
    std::vector<TelemetryEvent> events(count);
    for (std::size_t i = 0; i < count; ++i) {
        events[i].id = "event-" + std::to_string(i);
        events[i].timestamp = static_cast<double>(i) * 0.25;
        events[i].end_timestamp = events[i].timestamp + static_cast<double>(i % 13);
        events[i].event_type = i % 3 == 0 ? "flag" : "marker";
    }
    return events;
}

void BM_InsertBatchOf100kEvents(benchmark::State& state) {
    const auto events = many_events(100000);
    for (auto _ : state) {
        // Each pass fills a new collection, so no insertion meets ids left by the pass before.
        TelemetryEvents collection;
        benchmark::DoNotOptimize(collection.insert_many(events));
    }
}
BENCHMARK(BM_InsertBatchOf100kEvents)->Unit(benchmark::kMillisecond);

void BM_WindowQueryAmong100kEvents(benchmark::State& state) {
    TelemetryEvents collection;
    (void)collection.insert_many(many_events(100000));
    double start = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(collection.events_in(start, start + 30.0));
        // The window start cycles through 0, 97, ..., 24056 and then returns to 0, so it stays
        // below the last event's start at 24999.75.
        start = start > 24000.0 ? 0.0 : start + 97.0;
    }
}
BENCHMARK(BM_WindowQueryAmong100kEvents);

}  // namespace
}  // namespace kelvanor::telemetry

BENCHMARK_MAIN();
