// A telemetry query of one outing's Speed, end to end: the feature captures
// the snapshot and queues the job, the job service runs it in the real
// analysis worker, and the result is read back. Each query sends the worker
// the page of rows it reads; the figure is the steady state of repeated
// queries, after one that starts the worker. Over amg.ibt (3371 rows) and
// over one hour-long lap at 60 Hz (216k samples; the target is 30 ms). A plot
// query reads at most 100000 rows, so the hour-long lap is plotted as
// consecutive pages of that size, queued together as an assistant would ask
// for them. The real time per iteration is the end-to-end figure for the
// whole outing; worker_ms is the share the worker reports for running its
// queries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "../../telemetry-lib/bench/hour_outing.hpp"
#include "kelvanor-application/analysis/analysis_service_submitter.hpp"
#include "kelvanor-application/features/telemetry_query_feature.hpp"
#include "support/run_task.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace {

using namespace kelvanor::application;

using testing::run_task;

kelvanor::telemetry::TelemetryFile amg_outing() {
    return *kelvanor::telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                                     "ibt/amg.ibt");
}

struct WorkerBench {
    explicit WorkerBench(const kelvanor::telemetry::TelemetryFile& file = amg_outing()) {
        tracker->set_assistant_access(true);
        auto parts = describe_loaded_recording(source, file);
        const std::uint64_t revision = parts->metadata["revision"].get<std::uint64_t>();
        handle.emplace(
            *sources->publish_recorded_source(source, parts->metadata, parts->recording));
        handle->state().mark_published();
        (void)handle->publish_context(revision,
                                      []() -> Task<std::expected<Json, ApplicationError>> {
                                          co_return Json{{"lap_catalog", {{"version", 1}}}};
                                      });
        for (int i = 0; i < 200 && !sources->capture_snapshot(source, std::nullopt); ++i) {
            run_task(io, sleep_for(std::chrono::milliseconds(5)));  // until the context is stored
        }
        auto read = sources->read_channel_catalog(source, std::nullopt);
        if (!read) {
            throw std::runtime_error(read.error().message);
        }
        const Json catalog = *read;
        for (const Json& channel : catalog["channels"]) {
            if (channel["name"]["name"] == "speed") {
                speed = channel["name"];
            }
        }
        rows = catalog["samples"].get<std::uint64_t>();
        if (speed.is_null()) {
            throw std::runtime_error("the outing has no speed channel");
        }
    }

    std::shared_ptr<Responsiveness> tracker = Responsiveness::create();
    asio::io_context io;
    AnalysisService service =
        AnalysisService::start(io.get_executor(), KELVANOR_ANALYSIS_PROGRAM, tracker);
    std::shared_ptr<TelemetrySources> sources =
        TelemetrySources::create(io.get_executor(), tracker);
    TelemetryQueryFeature feature{sources, std::make_shared<AnalysisServiceSubmitter>(service)};
    Uuid source = Uuid::random_v4();
    std::optional<SourceHandle> handle;
    Json speed;
    std::uint64_t rows = 0;
};

// The most rows one plot query reads; a longer outing is plotted page by page.
constexpr std::uint64_t plot_page_rows = 100'000;

// The plot queries of every Speed sample of the outing, one per page of rows.
std::vector<Json> speed_plot_pages(const WorkerBench& bench) {
    std::vector<Json> pages;
    for (std::uint64_t offset = 0; offset < bench.rows; offset += plot_page_rows) {
        pages.push_back({{"source", bench.source.to_string()},
                         {"offset", offset},
                         {"count", std::min(plot_page_rows, bench.rows - offset)},
                         {"max_points", 4096},
                         {"channels", {bench.speed}}});
    }
    return pages;
}

// Queues every page of the outing's Speed plot, then waits for each; the
// worker's reported running time is added to worker_ms.
std::optional<std::string> plot_outing_once(WorkerBench& bench, const std::vector<Json>& pages,
                                            double& worker_ms) {
    std::vector<Uuid> jobs;
    for (const Json& arguments : pages) {
        auto queued = run_task(bench.io, bench.feature.run_background("query_plot", arguments,
                                                                      Uuid::random_v4(), nullptr));
        if (!queued) {
            return queued.error().message;
        }
        jobs.push_back(*parse_uuid((*queued)["id"].get<std::string>()));
    }
    for (const Uuid& job : jobs) {
        auto view = run_task(bench.io, bench.service.wait_for(job, std::chrono::seconds(10), true));
        if (!view || (*view)["status"]["state"] != "completed") {
            return view ? (*view).dump().substr(0, 300) : view.error().message;
        }
        worker_ms += (*view)["result"]["execution_ms"].get<double>();
    }
    return std::nullopt;
}

void speed_plot_through_the_real_worker(benchmark::State& state, WorkerBench& bench) {
    const std::vector<Json> pages = speed_plot_pages(bench);
    double worker_ms = 0;
    // The first plot starts the worker and is not counted.
    if (auto failed = plot_outing_once(bench, pages, worker_ms)) {
        state.SkipWithError(failed->c_str());
        return;
    }
    worker_ms = 0;
    for (auto _ : state) {
        if (auto failed = plot_outing_once(bench, pages, worker_ms)) {
            state.SkipWithError(failed->c_str());
            break;
        }
    }
    state.counters["rows"] = static_cast<double>(bench.rows);
    state.counters["pages"] = static_cast<double>(pages.size());
    state.counters["worker_ms"] = benchmark::Counter(worker_ms, benchmark::Counter::kAvgIterations);
}
void BM_SpeedPlotThroughTheRealWorker(benchmark::State& state) {
    WorkerBench bench;
    speed_plot_through_the_real_worker(state, bench);
}

void BM_SpeedPlotOfAnHourLongLap(benchmark::State& state) {
    WorkerBench bench(kelvanor::telemetry::bench::hour_outing());
    speed_plot_through_the_real_worker(state, bench);
}

// What a submission pays to turn the pinned snapshot into the job's input.
void BM_JobInputOfARecording(benchmark::State& state) {
    WorkerBench bench;
    auto captured = bench.sources->capture_snapshot(bench.source, std::nullopt);
    for (auto _ : state) {
        benchmark::DoNotOptimize(source_of(*captured->snapshot));
    }
}
BENCHMARK(BM_JobInputOfARecording)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SpeedPlotThroughTheRealWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpeedPlotOfAnHourLongLap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
