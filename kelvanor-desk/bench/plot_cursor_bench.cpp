// A page of eight plot rows over four laps of amg.ibt (its two laps, each loaded twice): what one
// frame costs when only the cursor moves (the rows' trace rasters stay cached: the frame lays out,
// re-reads the values at the cursor and composites), and what a zoom costs (every row rasterised
// again). And what a frame of the refresh loop costs over the idle page: an idle window draws
// none once its frame-rate readout has settled, but while the figure changes each tick repaints
// the readout's box alone; `idle_core_percent` is what two such frames a second would cost (the
// target for an idle window is under 0.5 % of a core), with no handler run.

#include <benchmark/benchmark.h>

#include "support/amg_laps.hpp"
#include "support/plot_page.hpp"
#include "ui-framework/handler_calls.hpp"

namespace {

using namespace kelvanor::desk;
using namespace kelvanor::desk::bench;

PlotPage& page() {
    static PlotPage p(amg_laps());
    return p;
}

// The same eight plot rows with two rows of five widgets under them.
PlotPage& page_with_widgets() {
    static PlotPage p(amg_laps(), 2);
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

// A lap leaving the selection and coming back: from the change to every view drawn again with
// its laps loaded for the new selection (the plots' traces, and the widgets' jobs finished). The
// target is one frame (8 ms).
void change_lap_selection(PlotPage& p, benchmark::State& state) {
    if (!p.ready) {
        state.SkipWithError("amg.ibt gave no two laps");
        return;
    }
    const auto& lap = p.laps.back();
    bool selected = true;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        p.app.update(p.app.global<SelectedLapsEntity>().entity,
                     [&](SelectedLaps& s, SelectionContext& cx) {
                         if (selected)
                             deselect_lap(s, cx, lap.id(), 0);
                         else
                             select_lap(s, cx, LapHandle::of_lap(lap, *p.outing), 0);
                     });
        selected = !selected;
        p.test_app.run_until_parked();
        p.test_app.draw(p.handle);
        ++frames;
        for (int i = 0; i < 1000 && p.loading(); ++i) {
            p.test_app.run_until_parked();
            p.test_app.draw(p.handle);
            ++frames;
        }
    }
    state.counters["frames_per_change"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations());
}

void LapSelectionChangeRedrawsThePage(benchmark::State& state) {
    change_lap_selection(page(), state);
}
BENCHMARK(LapSelectionChangeRedrawsThePage)->Unit(benchmark::kMillisecond)->UseRealTime();

void LapSelectionChangeRedrawsPlotsAndWidgets(benchmark::State& state) {
    change_lap_selection(page_with_widgets(), state);
}
BENCHMARK(LapSelectionChangeRedrawsPlotsAndWidgets)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of the refresh loop over the idle page whose readout changed, as the loop asks for
// it: a repaint of a box the size of the readout.
void IdlePageRefreshLoopFrame(benchmark::State& state) {
    if (!page().ready) {
        state.SkipWithError("amg.ibt gave no two laps");
        return;
    }
    constexpr double refresh_frames_per_second = 2.0;
    const kui::Bounds readout{{1800.0F, 0.0F}, {64.0F, 32.0F}};
    PlotPage& p = page();
    p.test_app.run_until_parked();
    const std::uint64_t handlers_before = kui::handler_calls();
    const double process_before = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        p.test_app.window(p.handle).request_animation_frame(readout);
        p.test_app.draw(p.handle);
        p.test_app.run_until_parked();
        ++frames;
    }
    const double cpu_per_frame_ms =
        (cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - process_before) / static_cast<double>(frames);
    state.counters["frame_cpu_ms"] = cpu_per_frame_ms;
    state.counters["idle_core_percent"] = cpu_per_frame_ms * refresh_frames_per_second / 10.0;
    state.counters["handler_calls_per_frame"] =
        static_cast<double>(kui::handler_calls() - handlers_before) / static_cast<double>(frames);
}
BENCHMARK(IdlePageRefreshLoopFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
