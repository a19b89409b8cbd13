// A batch of sixteen mixed queries over an admitted one-hour outing, against
// the same sixteen sent one by one, in one started worker held in as the
// desktop program holds it (its processors, memory ceiling and priority).
// Each iteration times both; the target is the batch at most half the sum
// of its singles.
#include <benchmark/benchmark.h>

#include "../../telemetry-lib/bench/hour_outing.hpp"
#include "kelvanor-application/analysis/worker_process.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-platform/usable_cpus.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "worker_pipes.hpp"

namespace {

using kelvanor::application::Json;
using kelvanor::application::Uuid;
namespace telemetry = kelvanor::telemetry;
using namespace kelvanor::worker::bench;

// The outing admitted through "fragment" requests of at most 64 KiB, each answered before the
// next, as the desktop program sends it; its boundary and revision, which the queries name.
struct Admitted {
    std::uint64_t through = 0;
    std::uint64_t revision = 0;
};

std::optional<Admitted> admit_hour_outing(kelvanor::platform::ChildProcess& child, const Uuid& id) {
    const telemetry::TelemetryFile file = telemetry::bench::hour_outing();
    auto snapshot = *telemetry::RecordedSnapshot::capture(file.storage(), id.bytes);
    const Json begin = {{"operation", "__input"},
                        {"source", ""},
                        {"context",
                         {{"kind", "begin"},
                          {"source", id.to_string()},
                          {"header", snapshot.header_json()},
                          {"through", 0}}}};
    if (!write_all(child.stdin_fd(), framed(begin.dump())) || !read_reply(child.stdout_fd())) {
        return std::nullopt;
    }
    Admitted admitted{.through = 0, .revision = snapshot.header().revision};
    while (auto chunk = *snapshot.next_chunk()) {
        ++admitted.through;
        for (std::size_t offset = 0; offset < chunk->size(); offset += 65'536) {
            const std::size_t length = std::min<std::size_t>(65'536, chunk->size() - offset);
            const Json fragment = {
                {"operation", "__input"},
                {"source", ""},
                {"context",
                 {{"kind", "fragment"},
                  {"source", id.to_string()},
                  {"ordinal", admitted.through},
                  {"decision", "accepted"},
                  {"native_revision", admitted.revision},
                  {"offset", offset},
                  {"total", chunk->size()},
                  {"bytes", std::vector<std::uint8_t>(chunk->begin() + offset,
                                                      chunk->begin() + offset + length)}}}};
            if (!write_all(child.stdin_fd(), framed(fragment.dump())) ||
                !read_reply(child.stdout_fd())) {
                return std::nullopt;
            }
        }
    }
    return admitted;
}

// Sixteen queries: three raw pages, three whole-hour plots, three resampled
// grids, three lap pages and four whole-hour aggregates.
std::vector<Json> mixed_queries(const Uuid& id, const Admitted& admitted) {
    const Json channels = Json::array({{{"system", "bench"}, {"name", "speed"}},
                                       {{"system", "bench"}, {"name", "heading"}},
                                       {{"system", "bench"}, {"name", "latitude"}},
                                       {{"system", "bench"}, {"name", "distance"}}});
    const Json base = {{"source", id.to_string()},
                       {"through", admitted.through},
                       {"native_revision", admitted.revision}};
    auto query = [&](Json members) {
        Json query = base;
        query.update(members);
        return query;
    };
    std::vector<Json> queries;
    for (std::uint64_t i = 0; i < 3; ++i) {
        queries.push_back(query(
            {{"query", "raw"}, {"offset", i * 60'000}, {"limit", 500}, {"channels", channels}}));
        queries.push_back(query({{"query", "plot"},
                                 {"offset", 0},
                                 {"count", telemetry::bench::kHourAt60Hz},
                                 {"max_points", 300 + 100 * i},
                                 {"channels", channels}}));
        queries.push_back(query({{"query", "resampled"},
                                 {"start", 900.0 * static_cast<double>(i)},
                                 {"step", 0.5},
                                 {"count", 500},
                                 {"interpolation", "linear"},
                                 {"channels", channels}}));
        queries.push_back(
            query({{"query", "laps"}, {"offset", 0}, {"limit", 16}, {"sectors", i % 2 == 0}}));
    }
    const Json aggregations = {"first", "last", "min", "max", "mean", "median"};
    for (const Json& channel : channels) {
        queries.push_back(query({{"query", "aggregate"},
                                 {"offset", 0},
                                 {"count", telemetry::bench::kHourAt60Hz},
                                 {"channels", Json::array({channel})},
                                 {"aggregations", aggregations}}));
    }
    return queries;
}

std::string request_frame(const char* operation, const Json& context) {
    return framed(Json{{"operation", operation}, {"source", ""}, {"context", context}}.dump());
}

// The containment the desktop program gives its worker; with `every_processor`
// the worker may use all of this program's processors instead of its share.
kelvanor::platform::ContainmentOptions worker_containment(bool every_processor) {
    kelvanor::platform::ContainmentOptions containment;
    containment.contain = kelvanor::platform::containment_enabled_by_default();
    containment.memory_limit_bytes = kelvanor::application::worker_memory_limit_bytes;
    if (!every_processor) {
        containment.cpus =
            kelvanor::application::worker_cpu_set(kelvanor::platform::usable_cpu_count());
    }
    return containment;
}

double seconds_since(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The time is the batch's; `singles_ms` the sum of the sixteen exchanged one
// by one just before it, and `of_singles` the batch over that sum (target at
// most 0.5). Arg 0: the worker on its share of the processors, as the desktop
// program starts it; Arg 1: on all of this program's processors.
void BM_BatchAgainstItsSingles(benchmark::State& state) {
    Uuid id;
    id.bytes[0] = 5;
    const auto containment = worker_containment(state.range(0) == 1);
    auto child = started_worker(containment);
    const auto admitted = child ? admit_hour_outing(*child, id) : std::nullopt;
    if (!admitted) {
        state.SkipWithError("the worker did not take the outing");
        return;
    }
    const std::vector<Json> queries = mixed_queries(id, *admitted);
    std::vector<std::string> singles;
    for (const Json& query : queries) {
        singles.push_back(request_frame("telemetry", query));
    }
    const std::string batch = request_frame("telemetry_batch", {{"queries", queries}});
    const int input = child->stdin_fd();
    const int output = child->stdout_fd();
    // Every query and the batch answer, so that no failure is timed.
    for (const std::string& frame : singles) {
        if (!write_all(input, frame) || !answered_without_error(output)) {
            state.SkipWithError("a query failed");
            return;
        }
    }
    if (!write_all(input, batch) || !answered_without_error(output)) {
        state.SkipWithError("the batch failed");
        return;
    }
    double singles_seconds = 0;
    double batch_seconds = 0;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        for (const std::string& frame : singles) {
            if (!write_all(input, frame) || !read_reply(output)) {
                state.SkipWithError("no query reply");
                return;
            }
        }
        singles_seconds += seconds_since(started);
        started = std::chrono::steady_clock::now();
        if (!write_all(input, batch) || !read_reply(output)) {
            state.SkipWithError("no batch reply");
            return;
        }
        const double batch_time = seconds_since(started);
        batch_seconds += batch_time;
        state.SetIterationTime(batch_time);
    }
    ::close(child->release_stdin());
    child->wait();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["singles_ms"] = singles_seconds * 1e3 / iterations;
    state.counters["of_singles"] = batch_seconds / singles_seconds;
    state.counters["cores"] =
        static_cast<double>(containment.cpus.empty() ? kelvanor::platform::usable_cpu_count()
                                                     : containment.cpus.size());
    state.counters["target"] = 0.5;
}
BENCHMARK(BM_BatchAgainstItsSingles)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
