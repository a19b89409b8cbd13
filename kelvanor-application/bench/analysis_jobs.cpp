// The analysis job service with the real worker: a thousand small script jobs
// from eight clients (their order and queue latency), and the admission of a
// whole outing's records over the worker's pipes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <map>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "support/run_task.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace {

using namespace kelvanor::application;

// Times an analysis service started on the benchmark's own io_context, in two ways. The first
// spawns one submitting coroutine per client; completion hooks append a row per finished job to a
// shared vector, which the waiting coroutine polls and the statistics read afterwards. The second
// opens one recording, captures it under a new source id each round and runs a telemetry job that
// depends on it until the result is back. Both drive their work through run_task on that
// io_context.
constexpr int client_count = 8;
// With eight clients this gives 8 * 125 = 1000 jobs a round, which is also the count wait_until
// waits for.
constexpr int jobs_per_client = 125;

using testing::run_task;

// One row per finished job. Rows are appended in the order the hooks run, and the fairness figure
// is computed from that order.
struct Finished {
    int client = 0;
    // Stays 0 as well when the job has no row in the service's listing.
    std::uint64_t queue_ms = 0;
};

// One client's submissions, retried while the queues are full.
Task<void> submit_all(AnalysisService service, Uuid client, int index,
                      std::shared_ptr<std::vector<Finished>> finished) {
    for (int n = 0; n < jobs_per_client; ++n) {
        // The same n is tried again until it is admitted, so no job is skipped. The request is
        // built anew for each attempt because admit() takes it by move.
        while (true) {
            JobRequest job;
            job.request = {.operation = "evaluate", .source = "data.n + 1", .context = {{"n", n}}};
            // Everything is captured by value: the hook runs after admission, when this coroutine
            // may already be at a later job or finished.
            job.completion_hook = [service, finished, index](const Uuid& id,
                                                             const AnalysisResult&) {
                const auto jobs = service.jobs();
                const auto row = jobs->find(id);
                finished->push_back({index, row == jobs->end() ? 0 : row->second.status.queue_ms});
            };
            auto id = co_await service.admit(std::move(job), client);
            if (id) {
                break;
            }
            // Suspending here lets the io_context run other coroutines and handlers before the
            // next attempt.
            co_await sleep_for(std::chrono::milliseconds(2));
        }
    }
}

// Polls instead of being signalled, so a round's time can include up to one 5 ms sleep after the
// last job. The shared pointer is taken by value to keep the rows alive in the coroutine frame.
Task<bool> wait_until(std::shared_ptr<std::vector<Finished>> finished, std::size_t count) {
    while (finished->size() < count) {
        co_await sleep_for(std::chrono::milliseconds(5));
    }
    co_return true;
}

void BM_ThousandJobsFromEightClients(benchmark::State& state) {
    asio::io_context io;
    auto tracker = Responsiveness::create();
    tracker->set_assistant_access(true);
    auto service = AnalysisService::start(io.get_executor(), KELVANOR_ANALYSIS_PROGRAM, tracker);
    // Collects across rounds: two iterations of 1000 jobs give 2000 samples.
    std::vector<std::uint64_t> latencies;
    std::size_t longest_run = 0;
    for (auto _ : state) {
        // A fresh vector per round, since wait_until compares its total size with one round's job
        // count.
        auto finished = std::make_shared<std::vector<Finished>>();
        for (int c = 0; c < client_count; ++c) {
            Uuid client = Uuid::random_v4();
            asio::co_spawn(io, submit_all(service, client, c, finished), asio::detached);
        }
        run_task(io, wait_until(finished, client_count * jobs_per_client));
        // Fairness: while every client still has work, no client runs twice in a row.
        std::size_t run_length = 0;
        // Looks only at the first half of the completions: with 1000 rows, i runs from 0 to 498
        // and compares rows 0 to 499. Near the end some clients have run out of jobs, and repeats
        // there would say nothing about fairness.
        for (std::size_t i = 0; i + 1 < finished->size() / 2; ++i) {
            // Counts repeats, not jobs: clients 3, 3, 3, 5 give 1, 2, 0, so the longest run is 2.
            // Perfect alternation leaves it at 0.
            run_length = (*finished)[i].client == (*finished)[i + 1].client ? run_length + 1 : 0;
            longest_run = std::max(longest_run, run_length);
        }
        for (const Finished& job : *finished) {
            latencies.push_back(job.queue_ms);
        }
    }
    std::sort(latencies.begin(), latencies.end());
    // The samples are sorted, so a percentile is an index: of 2000 samples, p50 is element 1000
    // and p99 is element 1980.
    state.counters["p50_queue_ms"] = static_cast<double>(latencies[latencies.size() / 2]);
    state.counters["p99_queue_ms"] = static_cast<double>(latencies[latencies.size() * 99 / 100]);
    state.counters["same_client_repeats"] = static_cast<double>(longest_run);
    state.counters["jobs"] = static_cast<double>(client_count * jobs_per_client);
}
BENCHMARK(BM_ThousandJobsFromEightClients)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AmgAdmissionOverPipes(benchmark::State& state) {
    asio::io_context io;
    auto tracker = Responsiveness::create();
    auto service = AnalysisService::start(io.get_executor(), KELVANOR_ANALYSIS_PROGRAM, tracker);
    auto file = kelvanor::telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) +
                                                         "/ibt/amg.ibt");
    if (!file) {
        state.SkipWithError("amg.ibt does not open");
        return;
    }
    std::uint64_t record_bytes = 0;
    // Incremented before use, so the five iterations use first bytes 1 to 5. Being eight bits
    // wide, it would repeat ids after 256 rounds.
    std::uint8_t round = 0;
    for (auto _ : state) {
        Uuid id;
        id.bytes[0] = ++round;  // a new source each time: every record crosses again
        auto source = capture_source_snapshot(id, file->storage()).value();
        // Every round captures the same storage, so its size is counted once by draining a
        // snapshot until next_chunk() yields an empty value.
        if (record_bytes == 0) {
            auto snapshot =
                kelvanor::telemetry::RecordedSnapshot::capture(file->storage(), id.bytes);
            while (auto chunk = snapshot->next_chunk().value()) {
                record_bytes += chunk->size();
            }
        }
        // The extent and revision come from the snapshot just captured, so the query and the
        // attached source describe the same state. A source without a native revision is sent as
        // 0.
        Json query = {{"source", id.to_string()},
                      {"through", source->through},
                      {"native_revision", source->native_revision.value_or(0)},
                      {"query", "laps"},
                      {"offset", 0},
                      {"limit", 8},
                      {"sectors", false}};
        JobRequest job =
            service
                .prepare_batch({.operation = "telemetry", .source = "", .context = query}, {source},
                               nullptr, JobToken())
                .value();
        auto result = run_task(io, service.run(std::move(job), Uuid::nil()));
        // Failure has two levels: no result at all, or a result that carries an error. The first
        // test must come first, because the second dereferences the result.
        if (!result || (*result)->error) {
            const std::string why = result ? (*result)->error->message : result.error().message;
            state.SkipWithError(("the admission failed: " + why).c_str());
            return;
        }
    }
    // The flag multiplies the per-round size by the iteration count before dividing by the
    // measured time: 10 MB over 5 rounds in 2 s would show as 25 MB/s.
    state.counters["record_MB_per_s"] = benchmark::Counter(
        static_cast<double>(record_bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["record_MB"] = static_cast<double>(record_bytes) / 1e6;
}
BENCHMARK(BM_AmgAdmissionOverPipes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
