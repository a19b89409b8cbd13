// A live outing fed at the rate of a 60 Hz stream of 200 channels: every coordinator turn (one
// per 16 ms) applies the frames that arrived meanwhile and publishes them to the outing's lap
// entities. The figures are the time of one turn on the UI thread, which must stay well inside
// an 8 ms frame while an hour of samples accumulates, and the time from a frame's admission to
// its sample in the outing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

constexpr std::size_t channel_count = 200;

telemetry::AklnStreamHeader bench_header() {
    telemetry::AklnStreamHeader header;
    header.protocol = telemetry::supported_protocol();
    header.logical_session_id[0] = 9;
    header.stream_epoch_id[0] = 1;
    header.mandatory_channel_names = telemetry::MandatoryChannelNames::for_system("b");
    const char* mandatory[] = {"speed", "heading", "latitude", "longitude", "distance"};
    for (std::size_t c = 0; c < channel_count; ++c)
        header.channels.push_back(
            {telemetry::ChannelName("b", c < 5 ? mandatory[c] : "channel " + std::to_string(c)),
             telemetry::CanonicalUnit::None, telemetry::ChannelType::Float});
    header.schema_fingerprint =
        telemetry::schema_fingerprint(header.mandatory_channel_names, header.channels);
    return header;
}

std::vector<std::uint8_t> row_frame(const telemetry::AklnStreamHeader& header, std::uint64_t id) {
    telemetry::AklnSampleRow row;
    row.id = id;
    row.time = static_cast<double>(id) / 60.0;
    for (std::size_t c = 0; c < channel_count; ++c)
        row.values.emplace_back(c == 4 ? static_cast<double>(id) : 0.5 * static_cast<double>(c));
    return *telemetry::encode_frame(telemetry::AklnSamples{{std::move(row)}}, id + 2,
                                    &header.channels);
}

// A live outing in the app's state, its connection announced and its link's pipeline running,
// the stream's opening snapshot admitted.
struct LiveBenchLink {
    telemetry::AklnStreamHeader header = bench_header();
    std::shared_ptr<LiveEvents> events = std::make_shared<LiveEvents>(live_events_capacity);
    CancellationToken attach;
    kui::Entity<LoadedOuting> outing;
    CancellationToken link_token;
    std::shared_ptr<LiveLinkControl> link;
    LivePipelineThread pipeline;

    LiveBenchLink(kui::App& app, bool following)
        : outing(install_state_and_outing(app, events, attach)),
          link_token(attach.child()),
          link(LiveLinkControl::create(link_token, channel_count)),
          pipeline(LivePipeline(header, link, live_wake_signal(app), 1)) {
        add_live_connection(app, outing, following);
        (void)events->try_push(
            LiveEvent{.attempt = 1, .body = LiveLinkAnnouncement{header, link, link_token}});
        (void)link->admit(*telemetry::encode_frame(telemetry::AklnStateSnapshot{}, 1),
                          std::chrono::steady_clock::now());
    }

    static kui::Entity<LoadedOuting> install_state_and_outing(
        kui::App& app, const std::shared_ptr<LiveEvents>& events, CancellationToken& attach) {
        install_interaction_changes(app);
        install_selected_laps(app);
        install_lap_data_updates(app);
        install_live_coordinator(app);
        install_live_health(app);
        return create_live_outing(app, "bench", events, attach, nullptr);
    }
};

void BM_LiveTurnAt60HzOf200Channels(benchmark::State& state) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    LiveBenchLink bench(app, true);
    const auto& header = bench.header;
    auto& outing = bench.outing;
    auto& link = bench.link;
    auto& link_token = bench.link_token;
    std::uint64_t id = 0;
    // An hour of samples received before measuring.
    for (; id < 3600 * 60; ++id) {
        (void)link->admit(row_frame(header, id), std::chrono::steady_clock::now());
        if (id % 128 == 127) {
            while (link->queue_snapshot(std::chrono::steady_clock::now()).frames != 0) {
                process_live_turn(app);
                std::this_thread::yield();
            }
        }
    }
    std::vector<double> turns_ms;
    for (auto _ : state) {
        state.PauseTiming();
        // One turn's worth of a 60 Hz stream: a frame every 16.7 ms, so one per turn.
        (void)link->admit(row_frame(header, id++), std::chrono::steady_clock::now());
        while (link->publication().empty() && !link->reception().empty())
            std::this_thread::yield();
        state.ResumeTiming();
        const auto before = std::chrono::steady_clock::now();
        process_live_turn(app);
        turns_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
                .count());
    }
    link_token.cancel();
    std::sort(turns_ms.begin(), turns_ms.end());
    state.counters["median_turn_ms"] = turns_ms[turns_ms.size() / 2];
    state.counters["slowest_turn_ms"] = turns_ms.back();
    state.counters["samples"] =
        static_cast<double>(outing.read(app).telemetry->storage().read()->sample_count());
}
BENCHMARK(BM_LiveTurnAt60HzOf200Channels)->Unit(benchmark::kMillisecond)->Iterations(600);

// From a frame's admission to its sample in the live outing, through the pipeline thread, the
// wake signal, the 16 ms coalescing and one turn, on the program's real clock and UI loop.
void BM_LiveFrameAdmissionToSample(benchmark::State& state) {
    kui::App app(kui::AppOptions{.headless = true, .manual_clock = false, .background_threads = 1});
    LiveBenchLink bench(app, false);
    const auto& header = bench.header;
    auto& outing = bench.outing;
    auto& link = bench.link;
    auto& link_token = bench.link_token;
    const auto committed = [&] { return live_link(app, outing)->controller.committed_frames(); };
    const auto run_until = [&](std::uint64_t frames) {
        while (committed() < frames) {
            app.foreground().wait_for_work(std::chrono::steady_clock::now() +
                                           std::chrono::milliseconds(1));
            app.foreground().run_ready();
        }
    };
    run_until(1);
    std::uint64_t id = 0;
    std::vector<double> latencies_ms;
    for (auto _ : state) {
        const auto sent = std::chrono::steady_clock::now();
        (void)link->admit(row_frame(header, id++), std::chrono::steady_clock::now());
        run_until(id + 1);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent)
                .count();
        latencies_ms.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    link_token.cancel();
    std::sort(latencies_ms.begin(), latencies_ms.end());
    state.counters["median_latency_ms"] = latencies_ms[latencies_ms.size() / 2];
    state.counters["slowest_latency_ms"] = latencies_ms.back();
}
BENCHMARK(BM_LiveFrameAdmissionToSample)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(100);

}  // namespace
}  // namespace kelvanor::desk::live_telemetry

BENCHMARK_MAIN();
