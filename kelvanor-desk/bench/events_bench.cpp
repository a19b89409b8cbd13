// What listing a page's events costs once its detectors have run over eight one-hour outings,
// each with an event every second: the rows collected from scratch after a new detector result
// (the background job between a run's end and the listed events), the rows after a few more
// events of a growing outing, and the keys every frame computes to tell whether anything changed
// (UI-thread work while a run is in flight).

#include <benchmark/benchmark.h>

#include <limits>

#include "kelvanor-desk/events/event_rows_collection.hpp"

namespace {

using namespace kelvanor;
using namespace kelvanor::desk;

constexpr std::size_t outing_count = 8;
constexpr std::size_t events_per_outing = 3600;  // one a second for an hour
constexpr double infinity = std::numeric_limits<double>::infinity();

telemetry::TelemetryEvent event(std::size_t outing, std::size_t index) {
    telemetry::TelemetryEvent made;
    made.id = "detector-" + std::to_string(outing) + "-" + std::to_string(index);
    made.timestamp = static_cast<double>(index);
    made.event_type = index % 2 == 0 ? "marker.even" : "marker.odd";
    made.text = "tick";
    return made;
}

std::vector<EventSource> hour_sources() {
    std::vector<EventSource> sources;
    for (std::size_t outing = 1; outing <= outing_count; ++outing) {
        std::vector<telemetry::TelemetryEvent> batch;
        for (std::size_t i = 0; i < events_per_outing; ++i)
            batch.push_back(event(outing, i));
        EventSource source{.key = std::to_string(outing) + ":script",
                           .outing = outing,
                           .kind = EventSourceKind::script};
        (void)source.events.insert_many(batch);
        sources.push_back(std::move(source));
        sources.push_back({.key = std::to_string(outing) + ":recorded", .outing = outing});
    }
    return sources;
}

std::vector<ScopeInterval> whole_outings() {
    std::vector<ScopeInterval> intervals;
    for (std::size_t outing = 1; outing <= outing_count; ++outing)
        intervals.push_back({.outing = outing, .start = -infinity, .end = infinity});
    return intervals;
}

void BM_EventRowsFromScratch(benchmark::State& state) {
    const EventRowsRequest request{.sources = hour_sources(), .intervals = whole_outings()};
    for (auto _ : state)
        benchmark::DoNotOptimize(collect_event_rows(request));
    state.counters["rows"] = static_cast<double>(collect_event_rows(request).size());
}
BENCHMARK(BM_EventRowsFromScratch)->Unit(benchmark::kMillisecond);

void BM_EventRowsAfterTenNewEvents(benchmark::State& state) {
    auto sources = hour_sources();
    const auto intervals = whole_outings();
    const EventRows old_rows = collect_event_rows({.sources = sources, .intervals = intervals});
    const SourceCounts old_counts = event_source_counts(sources);
    std::vector<telemetry::TelemetryEvent> more;
    for (std::size_t i = 0; i < 10; ++i)
        more.push_back(event(1, events_per_outing + i));
    (void)sources[0].events.insert_many(more);
    const EventRowsRequest request{.old_rows = old_rows,
                                   .sources = sources,
                                   .intervals = intervals,
                                   .old_counts = old_counts,
                                   .incremental = true};
    for (auto _ : state)
        benchmark::DoNotOptimize(collect_event_rows(request));
}
BENCHMARK(BM_EventRowsAfterTenNewEvents)->Unit(benchmark::kMillisecond);

void BM_EventRowsKeysPerFrame(benchmark::State& state) {
    const auto sources = hour_sources();
    const auto intervals = whole_outings();
    const application::records::widgets::Filter filter;
    for (auto _ : state)
        benchmark::DoNotOptimize(event_rows_keys(sources, intervals, filter));
}
BENCHMARK(BM_EventRowsKeysPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
