// The assistant's read-only telemetry calls through the local endpoint, as an
// outside client sends them: list_outings over four loaded outings.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <filesystem>
#include <thread>

#include "kelvanor-application/features/telemetry_query_feature.hpp"
#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-application/service/application_service.hpp"
#include "kelvanor-application/service/service_thread.hpp"
#include "kelvanor-platform/local_endpoint.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace {

using namespace kelvanor::application;

// Nothing is queued by the reads measured here.
class NoSubmitter final : public AnalysisSubmitter {
  public:
    // Refuses every submission with worker_failed. It exists because the telemetry feature is
    // constructed with a submitter.
    Task<std::expected<Uuid, ApplicationError>> submit(AnalysisSubmission) const override {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::worker_failed, "Analysis service closed."));
    }
};

// The service and its telemetry sources, shared by the benchmarks here. The constructor brings up
// the sources and their thread, publishes the outings and only then starts the service; the
// destructor goes the other way.
struct TelemetryBench {
    TelemetryBench() {
        char pattern[] = "/tmp/kelvanor-bench-XXXXXX";
        runtime = ::mkdtemp(pattern);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        endpoint = *ipc_endpoint_name(runtime);
        auto tracker = Responsiveness::create();
        tracker->set_assistant_access(true);
        sources = TelemetrySources::create(sources_io.get_executor(), tracker);
        sources_thread = std::thread([this] {
            // Without the guard, run() would return as soon as the io_context had nothing to do,
            // and the thread would end before later work arrived. It also means that only stop()
            // ends the thread.
            auto work = asio::make_work_guard(sources_io);
            sources_io.run();
        });
        // Published before the service starts, so the first request already finds all four
        // outings.
        publish_outings();
        auto registry = std::make_shared<OperationRegistry>();
        (void)registry->register_feature(
            std::make_shared<TelemetryQueryFeature>(sources, std::make_shared<NoSubmitter>()));
        auto context = ApplicationServiceContext::create(tracker, registry, Publication::create(),
                                                         std::make_shared<CommandJobRegistry>());
        context->rate_limiter.set_enabled(false);
        thread = std::move(*ApplicationServiceThread::start(context, endpoint));
    }
    // The order matters: the service stops first, so no request is still reading the sources, and
    // the handles go while sources_io is still running. stop() then releases the thread from
    // run(), and join() must follow because destroying a joinable std::thread terminates the
    // process.
    ~TelemetryBench() {
        thread.reset();
        handles.clear();
        sources_io.stop();
        sources_thread.join();
        std::filesystem::remove_all(runtime);
    }

    // Opens the same recording four times under random ids, which makes four separate outings of
    // equal content.
    void publish_outings() {
        const auto file = std::filesystem::path(KELVANOR_TESTDATA_DIR) / "ibt/valid_test_file.ibt";
        for (int i = 0; i < 4; ++i) {
            const Uuid id = Uuid::random_v4();
            auto parts =
                describe_loaded_recording(id, *kelvanor::telemetry::open_telemetry_file(file));
            auto handle = sources->publish_recorded_source(id, parts->metadata, parts->recording);
            handle->state().mark_published();
            // Held for the life of the fixture and released only in the destructor.
            handles.push_back(std::move(*handle));
        }
    }

    std::filesystem::path runtime;
    std::string endpoint;
    // Declared before the sources and handles: members are destroyed in reverse order, so the
    // io_context outlives what was created on its executor.
    asio::io_context sources_io;
    std::thread sources_thread;
    std::shared_ptr<TelemetrySources> sources;
    std::vector<SourceHandle> handles;
    std::unique_ptr<ApplicationServiceThread> thread;
};

// Built by the first benchmark that asks, ahead of its timing loop, so opening the recordings is
// not in any figure.
TelemetryBench& bench() {
    static TelemetryBench instance;
    return instance;
}

// Target: p50 at most 100 us from request to answer.
void BM_ListOutingsRoundTrip(benchmark::State& state) {
    auto& service = bench();
    const Uuid client = Uuid::random_v4();
    const Json request = {
        {"feature", "telemetry"}, {"operation", "list_outings"}, {"arguments", Json::object()}};
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Covers connecting, sending, and receiving the answer as a value that can be looked into;
        // the request itself was built once, outside the loop.
        auto outcome = ipc_connect_and_call(service.endpoint, client, "feature.execute", request);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        // An answer counts only if it lists exactly the four outings published by the fixture, so
        // a fast but wrong reply cannot pass as a good time. The outcome is tested first because
        // the second test dereferences it.
        if (!outcome || (*outcome)["outings"].size() != 4) {
            state.SkipWithError("list_outings failed");
            break;
        }
    }
    std::sort(micros.begin(), micros.end());
    // With no samples there is no element to index. Of 1000 samples, p50 is element 500 and p99
    // element 990.
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    }
}
BENCHMARK(BM_ListOutingsRoundTrip)->UseRealTime();

// The same call as kelvanor_mcp makes it: a blocking connection of its own per call.
void BM_ListOutingsOnABlockingConnection(benchmark::State& state) {
    auto& service = bench();
    const Uuid client = Uuid::random_v4();
    const Json request = {
        {"feature", "telemetry"}, {"operation", "list_outings"}, {"arguments", Json::object()}};
    std::vector<double> micros;
    for (auto _ : state) {
        // kelvanor_mcp copies the answer's bytes into its tool result without
        // decoding them, so the figure stops when the answer is read; the
        // request is encoded before the connection is made, as kelvanor_mcp does.
        auto encoded = encode_ipc_request(client, "feature.execute", request);
        const auto start = std::chrono::steady_clock::now();
        // A failed connection becomes -1, which the check before close() uses to skip a descriptor
        // that was never opened.
        const int fd =
            kelvanor::platform::connect_local_socket(service.endpoint, std::chrono::seconds(2))
                .value_or(-1);
        auto reply = ipc_call_on_connection(fd, *encoded);
        // Taken inside the timed part, it marks the point where the answer's bytes are available;
        // a failed call gives 0, which the check below rejects.
        const std::size_t answer_bytes = reply ? reply->success_document().size() : 0;
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        if (fd >= 0) {
            ::close(fd);
        }
        // Decoding happens after the sample is taken, only to check the content. A failed reply is
        // turned into an outcome with the same error, so one test covers both cases.
        auto outcome = reply ? reply->decode() : Outcome(std::unexpected(reply.error()));
        if (!outcome || (*outcome)["outings"].size() != 4 || answer_bytes == 0) {
            state.SkipWithError("list_outings failed");
            break;
        }
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    }
}
BENCHMARK(BM_ListOutingsOnABlockingConnection)->UseRealTime();

// The feature's own share of the call: the catalog read and the answer's encoding.
void BM_ListOutingsInProcess(benchmark::State& state) {
    auto& service = bench();
    for (auto _ : state) {
        // The catalog answers busy rather than wait while another thread holds it; a caller
        // asks again, as the assistant's client does.
        auto listed = service.sources->list_published_sources();
        // Only busy is retried, and the retries count towards the time. Any other error leaves the
        // loop and ends the benchmark below.
        while (!listed && listed.error().code == ErrorCode::busy) {
            listed = service.sources->list_published_sources();
        }
        if (!listed) {
            state.SkipWithError("list_published_sources failed");
            break;
        }
        const std::string text = kelvanor::telemetry::json::write_json(*listed);
        // Set again in each iteration, so the last answer's size is the one reported.
        state.counters["answer_bytes"] = static_cast<double>(text.size());
    }
}
BENCHMARK(BM_ListOutingsInProcess);

// Times the catalog's published views alone, with no document written, as a lower figure to set
// beside the in-process listing.
void BM_CatalogViews(benchmark::State& state) {
    auto& service = bench();
    for (auto _ : state) {
        benchmark::DoNotOptimize(service.sources->catalog().published_views());
    }
}
BENCHMARK(BM_CatalogViews);

}  // namespace

BENCHMARK_MAIN();
