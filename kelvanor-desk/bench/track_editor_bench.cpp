// The track editor over a real outing's outline with satellite imagery from a maps proxy on
// loopback: one frame of a pan (a touchpad scroll) and one of a wheel zoom, with at least 64
// decoded tiles held by the layer (target: at most 8 ms a frame); and a zoom that goes on in one
// direction, so that no frame repeats the size of the one before.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "kelvanor-desk/main/global_maps_config.hpp"
#include "kelvanor-desk/track_editor/track_editor.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "support/track_from_outing.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"
// Qt's headers come last: their keywords would clash with the framework's names.
#include <QCoreApplication>

#include "../tests/track_editor/loopback_proxy.hpp"

namespace {

using namespace kelvanor;
using namespace kelvanor::desk;

struct EditorHost {
    std::optional<kui::Entity<TrackEditor>> editor;
    kui::AnyElement render(kui::Window&, kui::Context<EditorHost>&) {
        auto root = kui::div().size_full().flex();
        if (editor)
            root.child(kui::to_any_view(*editor));
        return kui::into_any(std::move(root));
    }
};

struct Session {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("kelvanor-editor-bench-" + std::to_string(::getpid()));
    std::string tile = testing::png_tile(QColor(40, 90, 40));
    testing::LoopbackProxy proxy{[this](const std::string&) {
        return testing::LoopbackProxy::Reply{
            .status = 200, .headers = {"Cache-Control: max-age=3600"}, .body = tile};
    }};
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<EditorHost>> host;
    std::optional<kui::Entity<TrackEditor>> editor;
    bool ready = false;

    Session() {
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        orsolt::ui::init(app);
        app.set_global(GlobalMapsConfig::from_cli(proxy.url(), 64, 100000, 20, false));
        auto file = telemetry::open_telemetry_file(std::filesystem::path(KELVANOR_TESTDATA_DIR) /
                                                   "vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
        if (!file)
            return;
        const auto track = track_from_outing(*file, "Road America");
        handle = test_app.open_window<EditorHost>({1200, 900},
                                                  [&](kui::Window&, kui::Context<EditorHost>& cx) {
                                                      host = cx.entity();
                                                      return EditorHost{};
                                                  });
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        kui::Window& window = test_app.window(handle);
        editor =
            TrackEditor::create(prepare_track_editor(*track, std::nullopt, false), window, app);
        app.update(*host, [&](EditorHost& h, kui::Context<EditorHost>& cx) {
            h.editor = editor;
            cx.notify();
        });
        test_app.draw(handle);
        TrackEditor::toggle_satellite(*editor, window, app);
        // Panned across the track until the layer holds 64 tiles.
        for (int i = 0; i < 4000 && editor->read(app).satellite()->held_tiles() < 64; ++i) {
            if (i % 40 == 39)
                scroll(kui::ScrollDelta::pixels({60, 30}));
            // Tiles are asked for once the view has been still for a moment.
            test_app.advance_clock(settle_delay);
            test_app.run_until_parked();
            test_app.draw(handle);
            std::this_thread::yield();
        }
        ready = editor->read(app).satellite()->held_tiles() >= 64;
    }
    ~Session() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    kui::Point centre() {
        const kui::Bounds b = editor->read(app).canvas_bounds();
        return b.center();
    }
    void scroll(kui::ScrollDelta delta) {
        kui::Window& window = test_app.window(handle);
        const kui::ScrollWheelEvent event{.position = centre(), .delta = delta, .modifiers = {}};
        app.update(*editor, [&](TrackEditor& e, kui::Context<TrackEditor>& cx) {
            if (e.viewport().handle_scroll(event, window.line_height()))
                cx.notify();
        });
    }
};

Session& session() {
    static Session s;
    return s;
}

void TrackEditorPanFrame(benchmark::State& state) {
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("the layer did not gather 64 tiles");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const float dx = (step++ % 2 == 0) ? 3.0F : -3.0F;
        s.scroll(kui::ScrollDelta::pixels({dx, 1.0F}));
        s.test_app.draw(s.handle);
    }
    state.counters["tiles"] = static_cast<double>(s.editor->read(s.app).satellite()->held_tiles());
}
BENCHMARK(TrackEditorPanFrame)->Unit(benchmark::kMillisecond);

void TrackEditorZoomFrame(benchmark::State& state) {
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("the layer did not gather 64 tiles");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const float lines = (step++ % 2 == 0) ? 0.2F : -0.2F;
        s.scroll(kui::ScrollDelta::lines({0, lines}));
        s.test_app.draw(s.handle);
    }
}
BENCHMARK(TrackEditorZoomFrame)->Unit(benchmark::kMillisecond);

// A zoom that keeps going: every frame shows the tiles at a size not seen before.
void TrackEditorSteadyZoomFrame(benchmark::State& state) {
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("the layer did not gather 64 tiles");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        const float lines = (step++ / 20) % 2 == 0 ? 0.05F : -0.05F;
        s.scroll(kui::ScrollDelta::lines({0, lines}));
        s.test_app.draw(s.handle);
    }
}
BENCHMARK(TrackEditorSteadyZoomFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
