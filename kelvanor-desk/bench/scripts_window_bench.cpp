// The scripts window's figures: a math channel previewed on a one-hour outing, from F5 to the
// frame that draws its curve (the target is 150 ms), and one keystroke in the editor of a
// 5,000-line script with the frame it draws (the target is 4 ms).

#include <benchmark/benchmark.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <thread>

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/bridge/outing_sources.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "support/hour_recording.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace {

using namespace kelvanor;
using namespace kelvanor::desk;
using namespace std::chrono_literals;

constexpr const char* doubled_speed = R"luau(return {
    name = "Doubled speed",
    kind = "math",
    description = "Twice the speed",
    unit = "m/s",
    inputs = {
        { name = "speed", kind = "channel", default = { predefined = "speed" } },
    },
    on_sample = function(state, sample, emit)
        local speed = sample.channels.speed
        if speed then
            emit { timestamp = sample.time, value = speed * 2 }
        end
    end,
}
)luau";

struct ServiceLoop {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
    std::thread thread{[this] { io.run(); }};
    std::shared_ptr<application::Responsiveness> tracker = application::Responsiveness::create();
    application::AnalysisService analysis =
        application::AnalysisService::start(io.get_executor(), KELVANOR_ANALYSIS_PROGRAM, tracker);
    std::shared_ptr<application::TelemetrySources> sources =
        application::TelemetrySources::create(io.get_executor(), tracker);
    ~ServiceLoop() {
        guard.reset();
        io.stop();
        thread.join();
    }
};

// The scripts window with one script open, and (for the preview) one loaded outing.
struct ScriptsWindow {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    // Stopped before the app goes, so no late answer reaches a closed app.
    ServiceLoop service;
    kui::Entity<FilesPanel> panel = create_files_panel(app);
    kui::WindowHandle handle{};

    ScriptsWindow() {
        app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init(app);
        register_shortcut_bindings(app);
        service.tracker->set_assistant_access(true);
        install_lap_data_updates(app);
        install_selected_laps(app);
        install_track_state(app);
        app.set_global(MathChannelRegistryEntity{
            .entity = app.new_entity_with<MathChannelRegistry>(MathChannelRegistry{})});
        app.set_global(ScriptPreviewLink{.executor = service.io.get_executor(),
                                         .service = service.analysis,
                                         .sources = service.sources});
        publish_loaded_outings(app, service.sources);
    }
    ~ScriptsWindow() { stop_publishing_outings(app); }

    void load_hour() {
        auto opened = telemetry::open_telemetry_file(bench::one_hour_recording().string());
        auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
        auto detected = detect_outing_laps(file, current_track_handle(app));
        auto outing = create_loaded_outing(app, std::move(file), "hour.ibt", std::move(detected));
        app.update(panel, [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            add_outing(state, cx, outing);
        });
        test_app.run_until_parked();
    }
    void open(std::string text) {
        show_script_in_scripts_window("bench.luau", std::move(text), app);
        handle = *app.global<MathChannelManagerWindow>().window;
        draw();
        (void)app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            a.read(a.read(editor()).input).focus_handle.focus(window);
        });
        draw();
    }
    kui::Entity<MathChannelEditor> editor() {
        auto manager = app.global<MathChannelManagerWindow>().manager->upgrade();
        return *app.read(*manager).editor;
    }
    const ScriptPreview& preview() { return app.read(app.read(editor()).preview); }
    void draw() {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
};

// F5 until the frame that draws the answer; the first run (the worker starting, the outing sent
// to it) is made before timing.
void BM_PreviewOfAnHourOuting(benchmark::State& state) {
    ScriptsWindow w;
    w.load_hour();
    w.open(doubled_speed);
    const auto run = [&] {
        w.test_app.simulate_keystroke(w.handle, "f5");
        while (w.preview().running || w.preview().outings_loading || !w.preview().result) {
            w.test_app.run_until_parked();
            std::this_thread::sleep_for(200us);
        }
        w.draw();
    };
    run();
    if (!w.preview().result || !w.preview().result->curve) {
        state.SkipWithError(("no curve: " + w.preview().message).c_str());
        return;
    }
    for (auto _ : state) {
        (void)_;
        w.app.update(w.app.read(w.editor()).preview,
                     [](ScriptPreview& p, kui::Context<ScriptPreview>& cx) { p.clear_run(cx); });
        const auto start = std::chrono::steady_clock::now();
        run();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["samples"] = static_cast<double>(w.preview().result->curve->total_points);
    // The worker's own time for the replay, of the last run.
    state.counters["worker_ms"] = static_cast<double>(w.preview().result->execution_ms);
}
BENCHMARK(BM_PreviewOfAnHourOuting)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One typed character and the frame it draws, in the middle of a 5,000-line script: the key's
// handling, the drawing and the tasks the UI thread runs after it. The highlighter's reparse,
// which runs on the background pool, is timed apart ("background_ms"), and so is the frame that
// draws its colours once it lands ("recolour_ms").
void BM_TypingInALongScript(benchmark::State& state) {
    ScriptsWindow w;
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "local value_" + std::to_string(i) + " = sample.channels.speed * " +
                std::to_string(i) + " -- line\n";
    w.open(text);
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    double background_ms = 0;
    double recolour_ms = 0;
    for (auto _ : state) {
        (void)_;
        const auto start = Clock::now();
        w.test_app.simulate_keystroke(w.handle, "a");  // the key, and the frame drawn after it
        w.app.foreground().run_ready();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const auto parsed = Clock::now();
        w.test_app.run_until_parked();
        const auto landed = Clock::now();
        w.test_app.draw(w.handle);
        background_ms += ms(landed - parsed);
        recolour_ms += ms(Clock::now() - landed);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["background_ms"] = background_ms / iterations;
    state.counters["recolour_ms"] = recolour_ms / iterations;
}
BENCHMARK(BM_TypingInALongScript)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
