// The files panel's figures: one frame of the panel listing 8 outings of 40 laps each (the
// target is 2 ms), and a track change over four one-hour outings against the landed lap
// detection's own time for the same four files (the target is at most 1.2 times that), also
// with a plot whose traces the change rebuilds.

#include <benchmark/benchmark.h>

#include <chrono>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/track_change.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "laps/circuit_fixture.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"
#include "ui-framework/window.hpp"
#include "ui-framework/window_options.hpp"

namespace {

using namespace kelvanor::desk;
using kelvanor::telemetry::FileHandle;
using kelvanor::telemetry::testing::CircuitSpec;
using kelvanor::telemetry::testing::OutingBuilder;

constexpr double lap_seconds = 90.0;

FileHandle outing_of(int laps, double rate_hz) {
    OutingBuilder builder(CircuitSpec{}, rate_hz);
    builder.drive(5, lap_seconds);
    for (int i = 0; i < laps; ++i)
        builder.drive(lap_seconds, lap_seconds + (i % 5) * 0.3);
    builder.drive(5, lap_seconds);
    return builder.build();
}

PersistedTelemetryPlot speed_plot() {
    kelvanor::application::records::plot::PersistedTelemetryPlotAxis axis;
    axis.name = "Speed";
    axis.min_auto = axis.max_auto = true;
    kelvanor::application::records::plot::PersistedTelemetryPlotChannel trace;
    trace.channel = kelvanor::telemetry::scripting::BaseChannel::Speed;
    axis.channels.push_back(trace);
    PersistedTelemetryPlot saved;
    saved.axes.push_back(std::move(axis));
    return saved;
}

CurrentTrack circuit() {
    return CurrentTrack{.track = kelvanor::telemetry::testing::make_circuit_track({}),
                        .source_path = std::nullopt};
}

struct Panel {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::Entity<FilesPanel> panel;
    kui::WindowHandle handle;

    Panel() : panel(make()), handle(open()) {}
    kui::Entity<FilesPanel> make() {
        app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init(app);
        install_lap_data_updates(app);
        install_selected_laps(app);
        install_track_state(app);
        return create_files_panel(app);
    }
    kui::WindowHandle open() {
        kui::WindowOptions options;
        options.size = {420, 1000};
        auto p = panel;
        return *app.open_window(options, [p](kui::Window& w, kui::App& a) {
            return kui::to_any_view(orsolt::ui::Root::make(kui::to_any_view(p), w, a));
        });
    }
    void add(FileHandle file) {
        auto detected = detect_outing_laps(file, current_track_handle(app));
        detected.track_generation = current_track_generation(app);
        auto outing = create_loaded_outing(app, std::move(file), "bench", std::move(detected));
        app.update(panel,
                   [&](FilesPanel& p, kui::Context<FilesPanel>& cx) { add_outing(p, cx, outing); });
    }
};

void PanelFrameOf8OutingsOf40Laps(benchmark::State& state) {
    Panel p;
    track_state::set_track(circuit(), false, false, p.app);
    for (int i = 0; i < 8; ++i)
        p.add(outing_of(40, 10.0));
    p.test_app.run_until_parked();
    p.test_app.draw(p.handle);
    for (auto _ : state) {
        p.app.refresh_windows();
        p.test_app.draw(p.handle);
    }
    state.counters["laps"] = 320;
}
BENCHMARK(PanelFrameOf8OutingsOf40Laps)->Unit(benchmark::kMillisecond);

// Four outings of one hour at 20 Hz.
std::vector<FileHandle> hour_outings() {
    std::vector<FileHandle> files;
    const int laps = static_cast<int>(3600 / lap_seconds);
    for (int i = 0; i < 4; ++i)
        files.push_back(outing_of(laps, 20.0));
    return files;
}

void LapDetectionOfFourHourOutings(benchmark::State& state) {
    const auto files = hour_outings();
    const auto track = circuit().track;
    for (auto _ : state)
        for (const auto& file : files)
            benchmark::DoNotOptimize(kelvanor::telemetry::whole_file_laps(file, track));
}
BENCHMARK(LapDetectionOfFourHourOutings)->Unit(benchmark::kMillisecond)->UseRealTime();

// The largest change a track change takes: four outings holding 128 laps in all (a change over
// more is refused before any work), each about 45 minutes at 20 Hz.
std::vector<FileHandle> outings_at_the_lap_limit() {
    std::vector<FileHandle> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(outing_of(30, 20.0));
    return files;
}

std::size_t lap_count(Panel& p) {
    std::size_t laps = 0;
    for (const auto& outing : p.app.read(p.panel).outings)
        laps += p.app.read(outing).laps.size();
    return laps;
}

void TrackChangeOverFourOutingsAtTheLapLimit(benchmark::State& state) {
    Panel p;
    for (const auto& file : outings_at_the_lap_limit())
        p.add(file);
    p.test_app.run_until_parked();
    // Every change installs the circuit anew, so each one detects every outing's laps against it.
    for (auto _ : state) {
        bool done = false;
        change_track(p.app, {.track = circuit()}, [&](auto result) { done = result.has_value(); });
        p.test_app.run_until_parked();
        if (!done)
            state.SkipWithError("the track change did not commit");
    }
    state.counters["laps"] = static_cast<double>(lap_count(p));
}
BENCHMARK(TrackChangeOverFourOutingsAtTheLapLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same change with a speed plot drawing two selected laps: its traces are rebuilt against
// the new laps, their series computed, before the change commits.
void TrackChangeWithAPlotOverFourOutingsAtTheLapLimit(benchmark::State& state) {
    Panel p;
    p.app.set_global(AppSettingsEntity{p.app.new_entity_with(AppSettings{})});
    install_cursor(p.app);
    track_state::set_track(circuit(), false, false, p.app);
    for (const auto& file : outings_at_the_lap_limit())
        p.add(file);
    p.test_app.run_until_parked();
    const auto outing = p.app.read(p.panel).outings.at(1);
    for (std::size_t lap = 1; lap <= 2; ++lap)
        p.app.update(p.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps,
                                                                    SelectionContext& cx) {
            select_lap(laps, cx, LapHandle::of_lap(p.app.read(outing).laps.at(lap), outing), 0);
        });
    auto plot = TelemetryPlot::create(p.app, speed_plot());
    p.test_app.run_until_parked();
    for (auto _ : state) {
        bool done = false;
        change_track(p.app, {.track = circuit()}, [&](auto result) { done = result.has_value(); });
        // The rebuild steps wait on the UI clock, which only the test app moves.
        for (int turn = 0; turn < 100'000 && !done; ++turn) {
            p.test_app.run_until_parked();
            if (!done)
                p.test_app.advance_clock(std::chrono::milliseconds(1));
        }
        if (!done)
            state.SkipWithError("the track change did not commit");
    }
    benchmark::DoNotOptimize(plot);
}
BENCHMARK(TrackChangeWithAPlotOverFourOutingsAtTheLapLimit)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
