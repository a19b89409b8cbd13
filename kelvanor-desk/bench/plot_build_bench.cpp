// A plot of four axes by two traces over four laps built one piece per step, as a staged plot
// change builds it before its page shows it: each step runs on the UI thread between frames, so
// the longest one counts. Printed: the step that makes the plot view from the built axes, and the
// whole build's steps added up (the laps' computations on the pool left out: each lap's step only
// asks for it).

#include <benchmark/benchmark.h>

#include <chrono>

#include "kelvanor-desk/root/plot_build.hpp"
#include "support/plot_page.hpp"
#include "support/synthetic_laps.hpp"

namespace {

using namespace kelvanor::desk;
using namespace kelvanor::desk::bench;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSamples = 20'000;
constexpr std::size_t kAxes = 4;

PlotPage& page() {
    static PlotPage p(synthetic_laps(drawn_laps, kSamples));
    return p;
}

PersistedTelemetryPlot plot_record() {
    PersistedTelemetryPlot saved;
    saved.id = kelvanor::application::Uuid::random_v4();
    saved.height = 150.0F;
    for (std::size_t a = 0; a < kAxes; ++a) {
        auto axis = axis_of("Axis", BaseChannel::Speed);
        axis.channels.push_back(axis_of("Heading", BaseChannel::Heading).channels.front());
        saved.axes.push_back(std::move(axis));
    }
    return saved;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One build, each step timed apart; the laps' computations finish between steps, as frames
// would let them.
struct BuildTimes {
    double plot_step = 0.0;
    double all_steps = 0.0;
};
BuildTimes build_once(PlotPage& p) {
    BuildTimes times;
    root::PlotBuild build(plot_record());
    for (;;) {
        const bool plot_next = build.built_axes() == kAxes;
        const auto start = Clock::now();
        const bool done = build.step(p.app);
        const double step = seconds_since(start);
        times.all_steps += step;
        if (plot_next)
            times.plot_step = step;
        if (done)
            break;
        p.test_app.run_until_parked();
    }
    (void)build.take_plot();  // dropped: only its building is measured
    p.test_app.run_until_parked();
    return times;
}

void PlotBuildPlotStep(benchmark::State& state) {
    if (!page().ready) {
        state.SkipWithError("the synthetic laps were not computed");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(build_once(page()).plot_step);
}
BENCHMARK(PlotBuildPlotStep)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

void PlotBuildAllSteps(benchmark::State& state) {
    if (!page().ready) {
        state.SkipWithError("the synthetic laps were not computed");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(build_once(page()).all_steps);
}
BENCHMARK(PlotBuildAllSteps)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
