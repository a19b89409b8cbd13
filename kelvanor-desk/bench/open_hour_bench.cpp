// Opening a one-hour IBT recording as the command line does, up to its outing listed in the files
// panel with its laps, beside the reader's own time for the same file and the files panel's lap
// detection of it. The target: the whole road takes at most the reader's time plus 100 ms. Then
// the same road on to the first plot drawn: the user selects the first lap and the page's Speed
// row draws its series (target: at most 1 s in all).

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/launch_request/launch_activation.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/root/track_match.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "kelvanor-desk/shell/main_window_neighbours.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

#include "support/hour_recording.hpp"

namespace {

using namespace kelvanor;
using namespace kelvanor::desk;
using Clock = std::chrono::steady_clock;
using kelvanor::desk::bench::one_hour_recording;

std::filesystem::path bench_folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvanor-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern;
}

// A track whose finish line lies where the recording starts, so the outing fits it.
telemetry::Track track_at_start(const std::filesystem::path& recording) {
    auto file = telemetry::open_telemetry_file(recording);
    const telemetry::Point start = *root::first_position(*file);
    std::vector<telemetry::Point> outline;
    for (std::uint64_t index = 0; index < 3300; index += 30) {
        if (auto position = file->position_at_sample(index)) {
            outline.push_back(*position);
        }
    }
    return telemetry::Track(start.lat, start.lon, outline,
                            {telemetry::Sector{.name = std::nullopt, .start_point = start}},
                            "Bench circuit");
}

// One start of the program for a benchmark run: its own preferences folder, the kit, the bench
// track current and the main window drawn. Ending it closes the window, writes the preferences
// and removes the folder.
struct BenchProgram {
    struct Folder {
        std::filesystem::path path = bench_folder();
        ~Folder() { std::filesystem::remove_all(path); }
    };
    Folder folder;
    PreferencesWriter writer{[this] { return folder.path; }};
    kui::TestApp test_app;
    kui::WindowHandle handle;

    explicit BenchProgram(const telemetry::Track& track) {
        kui::App& app = test_app.app();
        app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init_widget_kit(app);
        init_app_globals(app, PersistentStorage::load_from(
                                  {.own = folder.path, .installed = std::nullopt}, writer));
        track_state::set_track(
            CurrentTrack{.track = std::make_shared<const telemetry::Track>(track)}, false, false,
            app);
        handle = *open_main_window(app, main_window_neighbours(app));
        test_app.draw(handle);
    }
    ~BenchProgram() {
        kui::App& app = test_app.app();
        app.close_window(handle);
        (void)app.global_mut<PersistentStorage>().flush_with_deadline(std::chrono::seconds(30));
    }
};

void ReaderOwnTime(benchmark::State& state) {
    const auto recording = one_hour_recording();
    for (auto _ : state) {
        auto file = telemetry::open_telemetry_file(recording);
        if (!file) {
            state.SkipWithError(file.error().text().c_str());
            return;
        }
        benchmark::DoNotOptimize(file->sample_count());
    }
}

// The files panel's lap detection of the same file, for the split of the whole road.
void LapDetectionOwnTime(benchmark::State& state) {
    const auto recording = one_hour_recording();
    const auto track = std::make_shared<const telemetry::Track>(track_at_start(recording));
    auto file = std::make_shared<const telemetry::TelemetryFile>(
        *telemetry::open_telemetry_file(recording));
    for (auto _ : state) {
        benchmark::DoNotOptimize(detect_outing_laps(file, track).laps.size());
    }
}

void OpenedToItsOutingWithLaps(benchmark::State& state) {
    const auto recording = one_hour_recording();
    const telemetry::Track track = track_at_start(recording);
    std::size_t laps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            BenchProgram program(track);
            kui::TestApp& test_app = program.test_app;
            kui::App& app = test_app.app();
            const kui::WindowHandle handle = program.handle;
            state.ResumeTiming();
            activate_main_window_for_launch(LaunchRequest{.files = {recording}}, handle, app);
            // Parked: every read, lap detection and commit has run.
            test_app.run_until_parked();
            test_app.draw(handle);
            auto panel = files_panel(app);
            if (!panel || panel->read(app).outings.empty()) {
                state.SkipWithError("the outing did not reach the files panel");
                return;
            }
            laps = panel->read(app).outings.front().read(app).laps.size();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["laps"] = static_cast<double>(laps);
}

// The page's Speed row (the first row, Delta T, needs a second lap to say anything).
std::optional<kui::Entity<TelemetryPlot>> speed_plot(kui::App& app, kui::WindowHandle window) {
    auto root = root::root_of_window(window, app);
    if (!root || !root->read(app).has_active_page())
        return std::nullopt;
    const root::Root& view = root->read(app);
    auto page = view.pages()[view.active_page()].view.downcast<TelemetryPage>();
    if (!page)
        return std::nullopt;
    for (const PageRow& row : page->read(app).rows)
        if (row.kind == RowKind::Plot)
            if (auto plot = row.plot.view.downcast<TelemetryPlot>())
                if (!plot->read(app).axes().empty() &&
                    plot->read(app).axes().front().axis.settings().name == "Speed")
                    return plot;
    return std::nullopt;
}

// Whether the plot's first trace has the lap's series with points.
bool lap_drawn(kui::App& app, const kui::Entity<TelemetryPlot>& plot, kui::EntityId lap) {
    for (const PlotAxisTraces& axis : plot.read(app).axes()) {
        for (const traces::ChannelTrace& trace : axis.traces) {
            auto& readable = const_cast<traces::ChannelTrace&>(trace);
            const traces::LapSeries* series =
                readable.lap_series(traces::TraceLap{.identity = lap});
            return series && !series->points().empty();
        }
    }
    return false;
}

void OpenedToItsFirstPlotDrawn(benchmark::State& state) {
    const auto recording = one_hour_recording();
    const telemetry::Track track = track_at_start(recording);
    double listed_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            BenchProgram program(track);
            kui::TestApp& test_app = program.test_app;
            kui::App& app = test_app.app();
            const kui::WindowHandle handle = program.handle;
            state.ResumeTiming();
            const auto start = Clock::now();
            activate_main_window_for_launch(LaunchRequest{.files = {recording}}, handle, app);
            test_app.run_until_parked();
            test_app.draw(handle);
            auto panel = files_panel(app);
            if (!panel || panel->read(app).outings.empty() ||
                panel->read(app).outings.front().read(app).laps.empty()) {
                state.SkipWithError("the outing and its laps did not reach the files panel");
                return;
            }
            listed_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const auto outing = panel->read(app).outings.front();
            const auto lap = outing.read(app).laps.front();
            app.update(app.global<SelectedLapsEntity>().entity,
                       [&](SelectedLaps& laps, SelectionContext& cx) {
                           select_lap(laps, cx, LapHandle::of_lap(lap, outing), 0);
                       });
            const auto plot = speed_plot(app, handle);
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            bool drawn = false;
            while (plot && !drawn && Clock::now() < deadline) {
                test_app.run_until_parked();
                test_app.draw(handle);
                drawn = lap_drawn(app, *plot, lap.id());
                if (!drawn)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (!drawn) {
                state.SkipWithError("the Speed row did not draw the selected lap");
                return;
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["listed_ms"] = listed_ms;
}

BENCHMARK(ReaderOwnTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(LapDetectionOwnTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(OpenedToItsOutingWithLaps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(OpenedToItsFirstPlotDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
