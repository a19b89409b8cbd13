// A page of eight plot rows x four laps x 216,000 samples in a 1,920 x 1,200 window: a cursor
// move (the rows' rasters stay cached) at most 4 ms, and a full re-raster (a zoom: every layer
// of every row decimated and drawn again) at most 16 ms. Each is printed with its parts: the CPU
// time of the UI thread and of all threads, and the rows' layers (decimated and drawn) and
// composite, which run on the raster pool side by side from the frame's prepaint on. The UI
// thread's time is split into layout, trace checks, waiting for the pool, text and composite;
// the pool's into decimation, raster and the rows' composite.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "support/plot_page.hpp"
#include "support/synthetic_laps.hpp"

namespace {

using namespace kelvanor::desk::bench;

constexpr std::uint64_t kSamples = 216'000;

PlotPage& page() {
    static PlotPage p(synthetic_laps(drawn_laps, kSamples));
    return p;
}

FrameParts g_cursor;
FrameParts g_raster;
std::uint64_t g_points = 0;

bool page_ready(benchmark::State& state) {
    if (!page().ready) {
        state.SkipWithError("the synthetic laps were not computed");
        return false;
    }
    g_points = page().drawn_points();
    if (g_points == 0) {
        state.SkipWithError("the page drew no points");
        return false;
    }
    return true;
}

void PageCursorMove(benchmark::State& state) {
    if (page_ready(state))
        g_cursor = move_cursor(page(), state);
}
BENCHMARK(PageCursorMove)->Unit(benchmark::kMillisecond);

void PageFullRaster(benchmark::State& state) {
    if (page_ready(state))
        g_raster = zoom(page(), state);
}
BENCHMARK(PageFullRaster)->Unit(benchmark::kMillisecond);

void print_parts(const char* name, const FrameParts& f, const char* target) {
    auto per = [&](double total) { return f.per_frame(total); };
    std::printf("%s: %.3f ms (target %s)\n", name, per(f.frame_ms), target);
    std::printf(
        "  CPU: UI thread %.3f ms (it also runs raster tasks while it waits), all "
        "threads %.3f ms\n",
        per(f.ui_cpu_ms), per(f.process_cpu_ms));
    // The UI thread's frame: its phases, with the plots' own parts named where they fall.
    const double prepaint_other = f.phases.prepaint_ms - f.plots.trace_checks_ms;
    const double paint_other = f.phases.paint_ms - f.plots.raster_wait_ms - f.plots.axis_text_ms;
    std::printf(
        "  UI thread split: layout %.3f ms, trace checks %.3f ms, waiting for the raster "
        "pool %.3f ms, text (axis ticks and labels) %.3f ms, composite (the scene into "
        "the window) %.3f ms, other prepaint %.3f ms, other paint %.3f ms\n",
        per(f.phases.layout_ms), per(f.plots.trace_checks_ms), per(f.plots.raster_wait_ms),
        per(f.plots.axis_text_ms), per(f.phases.present_ms), per(prepaint_other), per(paint_other));
    if (f.masks_ms > 0.0)
        std::printf(
            "  raster pool, rows side by side (added up over rows): decimation %.3f ms, "
            "raster %.3f ms, composite of the rows %.3f ms; layers took %.3f ms of wall "
            "time\n",
            per(f.decimation_ms), per(f.drawing_ms), per(f.composite_ms), per(f.masks_ms));
}

void print_figures() {
    std::printf("\npage of %zu rows x %zu laps x %llu samples, %llu points in the lap series\n",
                plot_rows, drawn_laps, static_cast<unsigned long long>(kSamples),
                static_cast<unsigned long long>(g_points));
    print_parts("cursor move", g_cursor, "at most 4 ms");
    print_parts("full re-raster", g_raster, "at most 16 ms");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_figures();
    return 0;
}
