// The design gallery's window left alone, run by the real event loop for a few seconds: the share
// of one core the process uses, the frames it draws and how often it wakes up (context switches).
// Three scenes: scrolled to its end, where nothing moves; a window holding one spinner; and the
// gallery's top, where spinners and an indeterminate bar turn.

#include <benchmark/benchmark.h>

#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/gallery/gallery.hpp"
#include "orsolt-ui/icon/spinner.hpp"
#include "orsolt-ui/init.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/ui.hpp"

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

using namespace orsolt::ui;

// Long enough for a steady figure, short enough for a quick run.
constexpr auto run_for = std::chrono::seconds(4);
// The first frames (fonts, icons, layout caches) are not idle work.
constexpr auto settle_for = std::chrono::milliseconds(800);

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long context_switches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

struct Sample {
    double cpu_seconds = 0;
    long switches = 0;
    std::uint64_t frames = 0;
};

Sample sample_now(kui::Window& window) {
    return {process_cpu_seconds(), context_switches(), window.frame_count()};
}

// Runs the app's event loop: settles, then measures until `run_for` has passed.
void measure_idle(benchmark::State& state, kui::App& app, kui::WindowHandle handle) {
    Sample first;
    Sample last;
    app.foreground().post_after(settle_for, [&] { first = sample_now(*app.find_window(handle)); });
    app.foreground().post_after(settle_for + run_for, [&] {
        last = sample_now(*app.find_window(handle));
        app.quit();
    });
    app.run();
    double seconds = std::chrono::duration<double>(run_for).count();
    state.counters["core_percent"] = 100 * (last.cpu_seconds - first.cpu_seconds) / seconds;
    state.counters["frames_per_s"] = static_cast<double>(last.frames - first.frames) / seconds;
    state.counters["wakeups_per_s"] = static_cast<double>(last.switches - first.switches) / seconds;
}

void install_kit(kui::App& app) {
    app.set_asset_source(std::make_shared<KitAssetSource>());
    init_widget_kit(app);
    add_kit_gallery_samples(app);
}

void scroll_by(kui::App& app, kui::WindowHandle handle, float dy) {
    (void)app.update_window(handle, [&](kui::Window& w, kui::App&) {
        kui::Point middle{w.viewport_size().width / 2, w.viewport_size().height / 2};
        w.dispatch_scroll_wheel(
            kui::ScrollWheelEvent{middle, kui::ScrollDelta::pixels({0, dy}), {}});
    });
}

void BM_GalleryScrolledToItsEnd(benchmark::State& state) {
    for (auto _ : state) {
        kui::App app;
        install_kit(app);
        kui::WindowHandle handle = *open_design_gallery(app);
        app.foreground().post_after(std::chrono::milliseconds(200),
                                    [&] { scroll_by(app, handle, -100'000); });
        measure_idle(state, app, handle);
    }
}
BENCHMARK(BM_GalleryScrolledToItsEnd)->Iterations(1)->Unit(benchmark::kSecond);

struct OneSpinner {
    kui::AnyElement render(kui::Window& window, kui::Context<OneSpinner>& cx) {
        return kui::into_any(kui::div().size_full().flex().items_center().justify_center().child(
            Spinner{}.render(window, cx.app())));
    }
};

void BM_WindowWithOneSpinner(benchmark::State& state) {
    for (auto _ : state) {
        kui::App app;
        install_kit(app);
        kui::WindowOptions options;
        options.size = {1280, 900};
        kui::WindowHandle handle = *app.open_window(options, [](kui::Window&, kui::App& a) {
            return kui::to_any_view(a.new_entity_with(OneSpinner{}));
        });
        measure_idle(state, app, handle);
    }
}
BENCHMARK(BM_WindowWithOneSpinner)->Iterations(1)->Unit(benchmark::kSecond);

void BM_GalleryTopWithItsSpinners(benchmark::State& state) {
    for (auto _ : state) {
        kui::App app;
        install_kit(app);
        kui::WindowHandle handle = *open_design_gallery(app);
        measure_idle(state, app, handle);
    }
}
BENCHMARK(BM_GalleryTopWithItsSpinners)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
