// A telemetry query of one outing's Speed, end to end: the feature captures
// the snapshot and queues the job, the job service runs it in the real
// analysis worker, and the result is read back. The worker keeps the outing
// it was sent, so the figure is the steady state of repeated queries. Over
// amg.ibt (3371 rows) and over one hour-long lap at 60 Hz (216k samples; the
// target is 30 ms). The real time per iteration is the end-to-end figure;
// worker_ms is the share the worker reports for running the query.
#include <benchmark/benchmark.h>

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

// One plot query of every Speed sample of the outing.
void speed_plot_through_the_real_worker(benchmark::State& state, WorkerBench& bench) {
    const Json arguments = {{"source", bench.source.to_string()},
                            {"offset", 0},
                            {"count", bench.rows},
                            {"max_points", 4096},
                            {"channels", {bench.speed}}};
    double worker_ms = 0;
    auto query_once = [&]() -> std::optional<std::string> {
        auto queued = run_task(bench.io, bench.feature.run_background("query_plot", arguments,
                                                                      Uuid::random_v4(), nullptr));
        if (!queued) {
            return queued.error().message;
        }
        const Uuid job = *parse_uuid((*queued)["id"].get<std::string>());
        auto view = run_task(bench.io, bench.service.wait_for(job, std::chrono::seconds(10), true));
        if (!view || (*view)["status"]["state"] != "completed") {
            return view ? (*view).dump().substr(0, 300) : view.error().message;
        }
        worker_ms += (*view)["result"]["execution_ms"].get<double>();
        return std::nullopt;
    };
    // The first query sends the outing to the worker; later ones reuse it.
    if (auto failed = query_once()) {
        state.SkipWithError(failed->c_str());
        return;
    }
    worker_ms = 0;
    for (auto _ : state) {
        if (auto failed = query_once()) {
            state.SkipWithError(failed->c_str());
            break;
        }
    }
    state.counters["rows"] = static_cast<double>(bench.rows);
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
