// A live outing streamed into the window: the rows of amg.ibt sent at 1x (one row a frame at
// 60 Hz) to a following live outing, shown on the Basic Telemetry page (its plot rows and its
// widget row) in a 1,920 x 1,200 window. Each iteration is one UI turn as the program runs it: the
// coordinator's turn applying the row that arrived, then the window's frame drawn. Target: every
// turn within 8 ms, p99 included; the counters give the median, the 99th percentile and the
// slowest turn, and the turn's own part without the frame. With KELVANOR_BENCH_SLOWEST set the
// 40 slowest turns are listed with their row.
#include <benchmark/benchmark.h>

#include "support/amg_laps.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "kelvanor-desk/page/page_actions.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/recorded/recorded_header.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_reader.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

// amg.ibt as a publishing device streams it: its header, and one Samples frame per row.
struct Recording {
    telemetry::AklnStreamHeader header;
    std::vector<std::vector<std::uint8_t>> rows;
};

Recording amg_recording() {
    using namespace telemetry;
    auto source = read_ibt_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
    if (!source)
        return {};
    const TelemetryFileState whole = source->state_copy();
    const std::array<std::uint8_t, 16> identity{1, 2,  3,  4,  5,  6,  7,  8,
                                                9, 10, 11, 12, 13, 14, 15, 16};
    Recording recording{.header = recorded_header_of(whole, identity).stream, .rows = {}};
    for (std::uint64_t i = 0; i < whole.sample_count(); ++i) {
        AklnSampleRow row;
        row.id = whole.sample_ids->at(i);
        row.revision = whole.sample_revisions->at(i);
        row.time = whole.timestamps->at(i);
        for (const TelemetryChannel& channel : *whole.channels) {
            const SampleValue value = channel.values.value_at(i);
            if (value.int_value)
                row.values.emplace_back(*value.int_value);
            else if (value.float_value)
                row.values.emplace_back(*value.float_value);
            else
                row.values.emplace_back(std::monostate{});
        }
        auto bytes = encode_frame(AklnSamples{{std::move(row)}}, i + 2, &recording.header.channels);
        if (!bytes)
            return {};
        recording.rows.push_back(std::move(*bytes));
    }
    return recording;
}

struct PageHost {
    kui::Entity<TelemetryPage> page;
    kui::AnyElement render(kui::Window&, kui::Context<PageHost>&) {
        // The host shows its page as the main window does: the traces of a page not shown
        // skip their refreshes.
        (void)page_gate_set_active(page.id());
        return kui::into_any(kui::div().size_full().child(kui::to_any_view(page)));
    }
};

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty())
        return 0.0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
    return sorted[at];
}

void BM_LiveStreamOnThePageAt1x(benchmark::State& state) {
    const Recording recording = amg_recording();
    const auto laps = bench::amg_laps();
    if (recording.rows.empty() || laps.empty()) {
        state.SkipWithError("amg.ibt did not read");
        return;
    }
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    register_page_actions(app);
    install_interaction_changes(app);
    app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
    install_selected_laps(app);
    install_track_state(app);
    install_lap_data_updates(app);
    install_cursor(app);
    install_live_coordinator(app);
    install_live_health(app);
    track_state::set_track(CurrentTrack{.track = laps.front()->track()}, false, true, app);

    auto events = std::make_shared<LiveEvents>(live_events_capacity);
    CancellationToken attach;
    auto outing = create_live_outing(app, "amg", events, attach, nullptr);
    CancellationToken link_token = attach.child();
    auto link = LiveLinkControl::create(link_token, recording.header.channels.size());
    LivePipelineThread pipeline(LivePipeline(recording.header, link, live_wake_signal(app), 1));
    add_live_connection(app, outing, true);
    (void)events->try_push(
        LiveEvent{.attempt = 1, .body = LiveLinkAnnouncement{recording.header, link, link_token}});
    (void)link->admit(*telemetry::encode_frame(telemetry::AklnStateSnapshot{}, 1),
                      std::chrono::steady_clock::now());

    auto page = TelemetryPage::from_persisted(basic_telemetry_page_record(), app);
    const kui::WindowHandle handle = test_app.open_window<PageHost>(
        {1920.0F, 1200.0F}, [&](kui::Window&, kui::Context<PageHost>&) { return PageHost{page}; });
    process_live_turn(app);
    test_app.run_until_parked();
    test_app.draw(handle);

    std::vector<double> turns_ms;
    std::vector<double> frames_ms;
    std::size_t row = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)link->admit(recording.rows[row++ % recording.rows.size()],
                          std::chrono::steady_clock::now());
        while (link->publication().empty() && !link->reception().empty())
            std::this_thread::yield();
        // What the background finished since the last turn comes in before this one.
        test_app.run_until_parked();
        state.ResumeTiming();
        const auto before = std::chrono::steady_clock::now();
        process_live_turn(app);
        const auto turned = std::chrono::steady_clock::now();
        test_app.draw(handle);
        const auto drawn = std::chrono::steady_clock::now();
        turns_ms.push_back(std::chrono::duration<double, std::milli>(turned - before).count());
        frames_ms.push_back(std::chrono::duration<double, std::milli>(drawn - before).count());
    }
    link_token.cancel();
    if (std::getenv("KELVANOR_BENCH_SLOWEST") != nullptr) {
        std::vector<std::size_t> order(frames_ms.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return frames_ms[a] > frames_ms[b]; });
        for (std::size_t k = 0; k < 40 && k < order.size(); ++k)
            std::fprintf(stderr, "slow row %zu: %.2f ms (turn %.2f)\n", order[k],
                         frames_ms[order[k]], turns_ms[order[k]]);
    }
    std::sort(turns_ms.begin(), turns_ms.end());
    std::sort(frames_ms.begin(), frames_ms.end());
    state.counters["p50_ms"] = percentile(frames_ms, 0.5);
    state.counters["p99_ms"] = percentile(frames_ms, 0.99);
    state.counters["max_ms"] = frames_ms.back();
    state.counters["turn_p50_ms"] = percentile(turns_ms, 0.5);
    state.counters["turn_p99_ms"] = percentile(turns_ms, 0.99);
    state.counters["samples"] =
        static_cast<double>(outing.read(app).telemetry->storage().read()->sample_count());
}
// The whole recording once: 3,371 rows, 56 s of a 60 Hz stream.
BENCHMARK(BM_LiveStreamOnThePageAt1x)->Unit(benchmark::kMillisecond)->Iterations(3371);

}  // namespace
}  // namespace kelvanor::desk::live_telemetry

BENCHMARK_MAIN();
