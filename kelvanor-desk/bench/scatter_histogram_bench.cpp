// The scatter and histogram widgets' own costs over long laps, in code: a scatter of four laps
// of 216,000 samples each (an hour at 60 Hz) on one Y axis, drawn the first time in a real
// offscreen window (pairing, bounds, thinning, marker paths and their rasterisation), then a
// pointer move over it (the hover look-up); and the bucket values of a one-hour lap in 512
// buckets, counted and weighted by time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "kelvanor-desk-model/scatter/scatter_lap_points.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_data.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_painting.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "support/timed_series.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/view.hpp"

namespace {

using namespace kelvanor;
using namespace kelvanor::desk;

constexpr std::size_t laps = 4;
constexpr std::size_t samples_per_lap = 216000;
constexpr double rate_hz = 60.0;

using kelvanor::desk::testing::pair_timed_series;
using kelvanor::desk::testing::TimedValue;

// One lap's lateral and longitudinal g as (time, value) series.
struct LapSeriesPair {
    std::vector<TimedValue> x;
    std::vector<TimedValue> y;
};

LapSeriesPair lap_series(unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.05);
    LapSeriesPair lap;
    lap.x.reserve(samples_per_lap);
    lap.y.reserve(samples_per_lap);
    for (std::size_t i = 0; i < samples_per_lap; ++i) {
        const double t = static_cast<double>(i) / rate_hz;
        lap.x.push_back({t, 2.0 * std::sin(t / (3.0 + seed)) + noise(random)});
        lap.y.push_back({t, 1.5 * std::cos(t / (5.0 + seed)) + noise(random)});
    }
    return lap;
}

const std::vector<LapSeriesPair>& all_laps() {
    static const std::vector<LapSeriesPair> made = [] {
        std::vector<LapSeriesPair> v;
        for (unsigned i = 0; i < laps; ++i)
            v.push_back(lap_series(i + 1));
        return v;
    }();
    return made;
}

// What the widget does for a frame whose laps are all new: entries, ranges and thinned points.
std::shared_ptr<widgets::ScatterFrame> first_frame() {
    auto frame = std::make_shared<widgets::ScatterFrame>();
    std::vector<std::optional<ScatterPointBounds>> bounds;
    std::vector<std::optional<ScatterValueSpan>> y_ranges;
    std::uint64_t lap_id = 1;
    for (const LapSeriesPair& lap : all_laps()) {
        const LapPointEntry entry =
            LapPointEntry::build({lap_id, lap_id}, pair_timed_series(lap.x, lap.y));
        widgets::ScatterLap drawn{
            .axis = 0, .lap = lap_id, .colour = kui::Hsla{0.3F * lap_id, 0.7F, 0.5F, 1.0F}};
        drawn.versions = entry.key;
        drawn.samples = std::make_shared<const std::vector<ScatterSample>>(
            thin_points(entry.points(), selected_lap_point_budget));
        bounds.push_back(entry.bounds());
        y_ranges.push_back(entry.y_range(false));
        frame->laps.push_back(std::move(drawn));
        ++lap_id;
    }
    widgets::set_scatter_ranges(*frame, {ScatterRangeSettings{}}, ScatterRangeSettings{}, bounds,
                                y_ranges);
    return frame;
}

struct CanvasHost {
    std::shared_ptr<const widgets::ScatterFrame> frame;
    std::shared_ptr<widgets::ScatterPaintSnapshot> snapshot;
    std::uint64_t slot = 1;
    std::optional<widgets::ScatterHover> hover{};
    std::size_t renders = 0;
    kui::AnyElement render(kui::Window& window, kui::Context<CanvasHost>&) {
        ++renders;
        auto style = widgets::ScatterPaintStyle{
            .aspect = application::records::widgets::ScatterAspectRatio::fill,
            .rem = window.rem_size(),
            .layer_slot = slot};
        return kui::into_any(kui::div().size_full().child(
            widgets::scatter_canvas(frame, hover, snapshot, style).size_full()));
    }
};

void ScatterFirstDraw(benchmark::State& state) {
    (void)all_laps();
    const bool empty = state.range(0) == 0;
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    auto snapshot = std::make_shared<widgets::ScatterPaintSnapshot>();
    std::optional<kui::Entity<CanvasHost>> host;
    const auto handle = test_app.open_window<CanvasHost>(
        {600, 400}, [&](kui::Window&, kui::Context<CanvasHost>& cx) {
            host = cx.entity();
            return CanvasHost{nullptr, snapshot};
        });
    std::uint64_t slot = 1;
    for (auto _ : state) {
        auto frame = empty ? std::make_shared<widgets::ScatterFrame>() : first_frame();
        app.update(*host, [&](CanvasHost& h, kui::Context<CanvasHost>& cx) {
            h.frame = frame;
            // A new widget: no earlier image to show, and no lap stamped before.
            h.slot = ++slot;
            h.snapshot = std::make_shared<widgets::ScatterPaintSnapshot>();
            cx.notify();
        });
        test_app.draw(handle);
        test_app.run_until_parked();  // the points' image rasterised and shown
    }
}
// Argument 0 draws an empty frame: what the window's frame costs without points.
BENCHMARK(ScatterFirstDraw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The frame's part of the first draw: pairing, entries with their bounds, thinning.
void ScatterFirstFrame(benchmark::State& state) {
    (void)all_laps();
    for (auto _ : state)
        benchmark::DoNotOptimize(first_frame());
}
BENCHMARK(ScatterFirstFrame)->Unit(benchmark::kMillisecond);

// A pointer move that hovers another point: the frame drawn again over the kept image of the
// points, with the ring at the new point.
void ScatterHoverFrame(benchmark::State& state) {
    (void)all_laps();
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    auto snapshot = std::make_shared<widgets::ScatterPaintSnapshot>();
    std::optional<kui::Entity<CanvasHost>> host;
    const auto frame = first_frame();
    const auto handle = test_app.open_window<CanvasHost>(
        {600, 400}, [&](kui::Window&, kui::Context<CanvasHost>& cx) {
            host = cx.entity();
            return CanvasHost{frame, snapshot};
        });
    test_app.draw(handle);
    test_app.run_until_parked();
    const auto& samples = *frame->laps.front().samples;
    std::size_t step = 0;
    for (auto _ : state) {
        const ScatterSample& s = samples[(step++ * 37) % samples.size()];
        app.update(*host, [&](CanvasHost& h, kui::Context<CanvasHost>& cx) {
            h.hover = widgets::ScatterHover{.x = s.x, .y = s.y};
            cx.notify();
        });
        test_app.draw(handle);
        test_app.run_until_parked();
    }
    state.counters["renders"] = static_cast<double>(host->read(app).renders);
}
BENCHMARK(ScatterHoverFrame)->Unit(benchmark::kMillisecond);

void ScatterHover(benchmark::State& state) {
    const auto frame = first_frame();
    const kui::Bounds area{{0, 0}, {600, 400}};
    std::vector<HoverGridPoint> points;
    for (std::size_t k = 0; k < frame->laps.size(); ++k)
        for (const ScatterSample& s : *frame->laps[k].samples)
            if (const auto at = widgets::scatter_pixel(*frame, 0, area, s.x, s.y))
                points.push_back({{at->x, at->y}, static_cast<std::uint32_t>(k)});
    // The index is built by the first hover after a paint; later moves only look up.
    const auto grid = ScatterHoverGrid::build({0, 0, 600, 400}, 8.0F, points);
    std::size_t step = 0;
    for (auto _ : state) {
        const float x = static_cast<float>(step % 600);
        const float y = static_cast<float>((step * 7) % 400);
        ++step;
        benchmark::DoNotOptimize(grid.nearest(x, y, 8.0F, [](std::uint32_t) { return false; }));
    }
}
BENCHMARK(ScatterHover)->Unit(benchmark::kMicrosecond);

void ScatterHoverIndexBuild(benchmark::State& state) {
    const auto frame = first_frame();
    const kui::Bounds area{{0, 0}, {600, 400}};
    for (auto _ : state) {
        std::vector<HoverGridPoint> points;
        for (std::size_t k = 0; k < frame->laps.size(); ++k)
            for (const ScatterSample& s : *frame->laps[k].samples)
                if (const auto at = widgets::scatter_pixel(*frame, 0, area, s.x, s.y))
                    points.push_back({{at->x, at->y}, static_cast<std::uint32_t>(k)});
        const auto grid = ScatterHoverGrid::build({0, 0, 600, 400}, 8.0F, std::move(points));
        benchmark::DoNotOptimize(grid.nearest(300, 200, 8.0F, [](std::uint32_t) { return false; }));
    }
}
BENCHMARK(ScatterHoverIndexBuild)->Unit(benchmark::kMillisecond);

std::vector<telemetry::TimedSample> hour_of_speed() {
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 2.0);
    std::vector<telemetry::TimedSample> samples;
    samples.reserve(samples_per_lap);
    for (std::size_t i = 0; i < samples_per_lap; ++i) {
        const double t = static_cast<double>(i) / rate_hz;
        samples.push_back({t, 150.0 + 80.0 * std::sin(t / 7.0) + noise(random)});
    }
    return samples;
}

void HistogramHour(benchmark::State& state) {
    const auto samples = hour_of_speed();
    const bool by_time = state.range(0) != 0;
    for (auto _ : state) {
        // The hour's speeds swing 80 around 150, with a little noise.
        const auto bounds = histogram_bounds(std::pair{60.0, 240.0}, HistogramBoundSettings{});
        benchmark::DoNotOptimize(lap_bucket_values(samples, std::nullopt, bounds, 512, by_time));
    }
    state.SetLabel(by_time ? "time occupancy" : "sample count");
}
BENCHMARK(HistogramHour)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
