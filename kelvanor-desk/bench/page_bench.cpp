// A page of eight plot rows x four laps x 216,000 samples in a 1,920 x 1,200 window: a cursor
// move (the rows' rasters stay cached) at most 4 ms, and a full re-raster (a zoom: every layer
// of every row decimated and drawn again) at most 16 ms. Each is printed with its parts: the CPU
// time of the UI thread and of all threads, and the rows' layers (decimated and drawn) and
// composite, which run on the raster pool side by side from the frame's prepaint on.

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
    std::printf("%s: %.3f ms (target %s)\n", name, f.per_frame(f.frame_ms), target);
    std::printf(
        "  parts: UI thread CPU %.3f ms (it also runs raster tasks while it waits), CPU of "
        "all threads %.3f ms\n",
        f.per_frame(f.ui_cpu_ms), f.per_frame(f.process_cpu_ms));
    if (f.masks_ms > 0.0)
        std::printf(
            "  rows on the raster pool, side by side: layers %.3f ms and composite %.3f "
            "ms added up over the rows\n",
            f.per_frame(f.masks_ms), f.per_frame(f.composite_ms));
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
