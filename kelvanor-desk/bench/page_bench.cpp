// A page of eight plot rows x four laps x 216,000 samples in a 1,920 x 1,200 window: a cursor
// move (the rows' rasters stay cached) at most 4 ms, and a full re-raster (a zoom: every layer
// of every row decimated and drawn again) at most 16 ms. Each is printed with its parts: the
// rows' layers (decimated and drawn on the raster pool beside the UI thread), their composite
// (on the pool in bands), and the rest of the frame on the UI thread (layout, values, paint).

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

void print_figures() {
    const FrameParts& c = g_cursor;
    const FrameParts& r = g_raster;
    std::printf("\npage of %zu rows x %zu laps x %llu samples, %llu points in the lap series\n",
                plot_rows, drawn_laps, static_cast<unsigned long long>(kSamples),
                static_cast<unsigned long long>(g_points));
    std::printf("cursor move: %.3f ms (target at most 4 ms), all on the UI thread\n",
                c.per_frame(c.frame_ms));
    const double frame = r.per_frame(r.frame_ms);
    const double masks = r.per_frame(r.masks_ms);
    const double composite = r.per_frame(r.composite_ms);
    std::printf("full re-raster: %.3f ms (target at most 16 ms)\n", frame);
    std::printf(
        "  parts: layers on the raster pool %.3f ms, composite on the pool %.3f ms, the rest of "
        "the frame on the UI thread %.3f ms\n",
        masks, composite, frame - masks - composite);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_figures();
    return 0;
}
