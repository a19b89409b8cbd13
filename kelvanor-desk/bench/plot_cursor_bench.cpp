// A page of eight plot rows over four laps of amg.ibt (its two laps, each loaded twice): what one
// frame costs when only the cursor moves (the rows' trace rasters stay cached: the frame lays out,
// re-reads the values at the cursor and composites), and what a zoom costs (every row rasterised
// again).

#include <benchmark/benchmark.h>

#include "support/amg_laps.hpp"
#include "support/plot_page.hpp"

namespace {

using namespace kelvanor::desk::bench;

PlotPage& page() {
    static PlotPage p(amg_laps());
    return p;
}

void PlotCursorMoveWithCachedRasters(benchmark::State& state) {
    if (!page().ready) {
        state.SkipWithError("amg.ibt gave no two laps");
        return;
    }
    move_cursor(page(), state);
}
BENCHMARK(PlotCursorMoveWithCachedRasters)->Unit(benchmark::kMillisecond);

void PlotZoomRerastersThePage(benchmark::State& state) {
    if (!page().ready) {
        state.SkipWithError("amg.ibt gave no two laps");
        return;
    }
    zoom(page(), state);
}
BENCHMARK(PlotZoomRerastersThePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
