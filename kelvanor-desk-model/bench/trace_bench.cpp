// Four laps of 216,000 samples drawn into a 1,920 pixel row: our decimation and raster against
// QCustomPlot drawing the same series into a QImage of the same size with its adaptive
// sampling, in wall time and in CPU time of every thread, headlined by a new x range (which
// decimates again); and a live lap growing by 60 samples per frame, with and without readouts.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#ifdef KELVANOR_WITH_QCUSTOMPLOT
#include <qcustomplot.h>
#include <QApplication>
#endif
// Qt's keyword macros would clash with our own names below.
#undef emit
#undef signals
#undef slots

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>

#include "kelvanor-desk-model/traces/lap_series.hpp"
#include "kelvanor-desk-model/traces/trace_raster.hpp"

namespace kelvanor::desk::traces {
namespace {

constexpr int kLaps = 4;
constexpr std::uint64_t kSamples = 216'000;
constexpr int kWidth = 1920;
constexpr int kHeight = 300;

std::map<std::string, double> g_ms_per_iteration;

struct Laps {
    std::vector<LapSeries> series;
    std::vector<std::vector<double>> xs;
    std::vector<std::vector<double>> ys;
};

// An hour-long channel at 60 Hz per lap: a wave with noise, a little different each lap.
const Laps& laps() {
    static const Laps data = [] {
        Laps out;
        std::mt19937 random(42);
        std::normal_distribution<double> noise(0.0, 2.0);
        for (int lap = 0; lap < kLaps; ++lap) {
            SeriesChunk chunk;
            std::vector<double> xs(kSamples);
            std::vector<double> ys(kSamples);
            for (std::uint64_t i = 0; i < kSamples; ++i) {
                xs[i] = double(i) / 60.0;
                ys[i] = 150 + 80 * std::sin(xs[i] / (9.0 + lap)) + noise(random);
                chunk.positions.push_back(xs[i]);
                chunk.values.push_back(ys[i]);
            }
            LapSeries series;
            series.append_chunk(chunk);
            out.series.push_back(std::move(series));
            out.xs.push_back(std::move(xs));
            out.ys.push_back(std::move(ys));
        }
        return out;
    }();
    return data;
}

AxisScale x_scale() {
    return {
        .domain_start = 0, .domain_end = kSamples / 60.0, .range_start = 0, .range_end = kWidth};
}
AxisScale y_scale() {
    return {.domain_start = 0, .domain_end = 300, .range_start = kHeight, .range_end = 0};
}

void record(benchmark::State& state, const std::string& name, double total_ms) {
    g_ms_per_iteration[name] = total_ms / static_cast<double>(state.iterations());
}

// CPU time of every thread of the process: what a row costs in work, whatever the scheduler did.
double process_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

void BM_DecimateOneLap(benchmark::State& state) {
    const LapSeries& series = laps().series[0];
    DecimationScratch scratch;
    double total = 0;
    for (auto _ : state) {
        scratch.chosen_for.reset();  // choose the points again, as after a zoom
        const auto start = std::chrono::steady_clock::now();
        auto segments = series.decimate_into(x_scale(), y_scale(), kWidth, false, scratch);
        benchmark::DoNotOptimize(segments.data());
        total += elapsed_ms(start);
    }
    record(state, "decimate one lap", total);
}
BENCHMARK(BM_DecimateOneLap)->Unit(benchmark::kMillisecond);

std::vector<TraceLayerInput> row_layers() {
    std::vector<TraceLayerInput> layers;
    for (int lap = 0; lap < kLaps; ++lap)
        layers.push_back({.series = &laps().series[lap],
                          .layer_id = std::uint64_t(lap),
                          .x = x_scale(),
                          .y = y_scale(),
                          .colour = kui::hsla(lap / 4.0f, 0.8f, 0.5f, 1.0f)});
    return layers;
}

// Renders the row once per iteration after `change` altered the layers, and records its times
// under `name`. The traces are one device pixel wide at a root size of 14 px.
template <typename Change>
void rasterise_row(benchmark::State& state, const std::string& name, Change change,
                   float rem_px = 14.0f) {
    const RowGeometry geometry{
        .width_px = kWidth, .height_px = kHeight, .scale_factor = 1.0f, .rem = rem_px};
    std::vector<TraceLayerInput> layers = row_layers();
    TraceRowRaster raster;
    double total = 0;
    double masks = 0;
    double composite = 0;
    const double cpu_start = process_cpu_ms();
    for (auto _ : state) {
        for (auto& layer : layers)
            change(layer);
        const auto start = std::chrono::steady_clock::now();
        auto image = raster.render(layers, geometry);
        benchmark::DoNotOptimize(image.get());
        total += elapsed_ms(start);
        masks += raster.last_timings().masks_ms;
        composite += raster.last_timings().composite_ms;
    }
    record(state, name + " cpu", process_cpu_ms() - cpu_start);
    record(state, name + " masks", masks);
    record(state, name + " composite", composite);
    if (raster.rasterised_layers() != std::uint64_t(kLaps) * state.iterations())
        state.SkipWithError("layers were served from the cache");
    record(state, name, total);
}

// A new y range each frame: every layer is drawn and composited again, its decimated points
// mapped to the new range (the points a decimation keeps do not depend on the y range).
void BM_RasteriseRowOurs(benchmark::State& state) {
    rasterise_row(state, "row ours", [](TraceLayerInput& layer) {
        layer.y.domain_end = layer.y.domain_end == 300 ? 301 : 300;
    });
}
BENCHMARK(BM_RasteriseRowOurs)->Unit(benchmark::kMillisecond);

// A new x range each frame, as while zooming: every layer is decimated, drawn and composited.
void BM_RasteriseRowZoomed(benchmark::State& state) {
    rasterise_row(state, "row zoomed", [](TraceLayerInput& layer) {
        const double full = kSamples / 60.0;
        layer.x.domain_end = layer.x.domain_end == full ? full - 1.0 / 60.0 : full;
    });
}
BENCHMARK(BM_RasteriseRowZoomed)->Unit(benchmark::kMillisecond);

// The same at the root sizes of the two largest text sizes, and at twice the medium one (a
// scale factor of 2): traces a little over one device pixel wide and wider.
void BM_RasteriseRowZoomedWider(benchmark::State& state) {
    const auto rem_px = static_cast<float>(state.range(0));
    rasterise_row(
        state, "row zoomed rem " + std::to_string(state.range(0)),
        [](TraceLayerInput& layer) {
            const double full = kSamples / 60.0;
            layer.x.domain_end = layer.x.domain_end == full ? full - 1.0 / 60.0 : full;
        },
        rem_px);
}
BENCHMARK(BM_RasteriseRowZoomedWider)->Arg(16)->Arg(18)->Arg(28)->Unit(benchmark::kMillisecond);

// One layer's masks on one thread: its decimation and its stroke.
void BM_RasteriseOneLayer(benchmark::State& state) {
    const RowGeometry geometry{.width_px = kWidth, .height_px = kHeight, .scale_factor = 1.0f};
    TraceLayerInput layer{.series = &laps().series[0],
                          .x = x_scale(),
                          .y = y_scale(),
                          .colour = kui::hsla(0, 0, 0, 1)};
    LayerMasks masks;
    double total = 0;
    for (auto _ : state) {
        masks.decimation.chosen_for.reset();  // choose the points again, as after a zoom
        const auto start = std::chrono::steady_clock::now();
        masks = rasterise_layer(layer, geometry, {layer.x.domain_start, layer.x.domain_end},
                                std::move(masks));
        benchmark::DoNotOptimize(masks.stroke.alpha.data());
        total += elapsed_ms(start);
    }
    record(state, "one layer", total);
}
BENCHMARK(BM_RasteriseOneLayer)->Unit(benchmark::kMillisecond);

#ifdef KELVANOR_WITH_QCUSTOMPLOT
// QCustomPlot drawing the same row after `change` altered its axes, its wall and CPU time
// recorded under `name`.
template <typename Change>
void qcustomplot_row(benchmark::State& state, const std::string& name, Change change) {
    QCustomPlot plot;
    plot.resize(kWidth, kHeight);
    plot.axisRect()->setAutoMargins(QCP::msNone);
    plot.axisRect()->setMargins(QMargins(0, 0, 0, 0));
    plot.xAxis->setVisible(false);
    plot.yAxis->setVisible(false);
    plot.xAxis->grid()->setVisible(false);
    plot.yAxis->grid()->setVisible(false);
    for (int lap = 0; lap < kLaps; ++lap) {
        QCPGraph* graph = plot.addGraph();
        graph->setAdaptiveSampling(true);
        graph->setPen(QPen(QColor::fromHsvF(lap / 4.0, 0.8, 0.9), 1.0));
        QVector<double> x(laps().xs[lap].begin(), laps().xs[lap].end());
        QVector<double> y(laps().ys[lap].begin(), laps().ys[lap].end());
        graph->setData(x, y, true);
    }
    plot.xAxis->setRange(0, kSamples / 60.0);
    plot.yAxis->setRange(0, 300);
    plot.setAntialiasedElements(QCP::aePlottables);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    double total = 0;
    const double cpu_start = process_cpu_ms();
    for (auto _ : state) {
        change(plot);
        const auto start = std::chrono::steady_clock::now();
        image.fill(Qt::transparent);
        QCPPainter painter(&image);
        plot.toPainter(&painter, kWidth, kHeight);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        total += elapsed_ms(start);
    }
    record(state, name + " cpu", process_cpu_ms() - cpu_start);
    record(state, name, total);
}

void BM_RasteriseRowQCustomPlot(benchmark::State& state) {
    qcustomplot_row(state, "row qcustomplot", [](QCustomPlot& plot) {
        plot.yAxis->setRange(0, plot.yAxis->range().upper == 300 ? 301 : 300);
    });
}
BENCHMARK(BM_RasteriseRowQCustomPlot)->Unit(benchmark::kMillisecond);

void BM_RasteriseRowZoomedQCustomPlot(benchmark::State& state) {
    qcustomplot_row(state, "row zoomed qcustomplot", [](QCustomPlot& plot) {
        const double full = kSamples / 60.0;
        plot.xAxis->setRange(0, plot.xAxis->range().upper == full ? full - 1.0 / 60.0 : full);
    });
}
BENCHMARK(BM_RasteriseRowZoomedQCustomPlot)->Unit(benchmark::kMillisecond);
#endif

// A live lap: every frame brings 60 samples, appended to the growing series.
void BM_LiveLapFrame(benchmark::State& state) {
    const auto& xs = laps().xs[1];
    const auto& ys = laps().ys[1];
    LapSeries series;
    std::uint64_t next = 0;
    SeriesChunk chunk;
    double total = 0;
    for (auto _ : state) {
        if (next + 60 > kSamples) {
            state.PauseTiming();
            series = LapSeries();
            next = 0;
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        chunk.positions.assign(xs.begin() + next, xs.begin() + next + 60);
        chunk.values.assign(ys.begin() + next, ys.begin() + next + 60);
        series.append_chunk(chunk);
        next += 60;
        benchmark::DoNotOptimize(series.points().size());
        total += elapsed_ms(start);
    }
    record(state, "live frame", total);
}
BENCHMARK(BM_LiveLapFrame)->Unit(benchmark::kMicrosecond);

// The same live lap keeping a readout per sample, its readouts sampled for a row every frame:
// while the stride stays, a frame adds entries to the sampled list instead of sampling again.
void BM_LiveLapFrameWithReadouts(benchmark::State& state) {
    const auto& xs = laps().xs[1];
    const auto& ys = laps().ys[1];
    LapSeries series;
    std::uint64_t next = 0;
    SeriesChunk chunk;
    double total = 0;
    for (auto _ : state) {
        if (next + 60 > kSamples) {
            state.PauseTiming();
            series = LapSeries();
            next = 0;
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        chunk.positions.assign(xs.begin() + next, xs.begin() + next + 60);
        chunk.values.assign(ys.begin() + next, ys.begin() + next + 60);
        chunk.readouts.clear();
        for (std::uint64_t i = next; i < next + 60; ++i)
            chunk.readouts.push_back({i, xs[i], ys[i]});
        series.append_chunk(chunk);
        benchmark::DoNotOptimize(series.sampled_readouts(kWidth)->size());
        next += 60;
        total += elapsed_ms(start);
    }
    record(state, "live frame with readouts", total);
}
BENCHMARK(BM_LiveLapFrameWithReadouts)->Unit(benchmark::kMicrosecond);

// What keeping readouts costs a whole lap in memory: the records and their indexes.
void print_readout_memory() {
    SeriesChunk chunk;
    for (std::uint64_t i = 0; i < kSamples; ++i) {
        chunk.positions.push_back(laps().xs[0][i]);
        chunk.values.push_back(laps().ys[0][i]);
        chunk.readouts.push_back({i, laps().xs[0][i], laps().ys[0][i]});
    }
    LapSeries series;
    series.append_chunk(chunk);
    const double mib = 1024.0 * 1024.0;
    const double records = static_cast<double>(series.readouts().capacity() * sizeof(ReadoutValue) +
                                               series.readouts().size() * sizeof(std::uint64_t));
    const double indexes = static_cast<double>(
        (series.finite_readouts().capacity() + series.readout_gaps().capacity()) *
        sizeof(std::uint64_t));
    std::printf(
        "readouts of a lap of %llu samples: records %.2f MiB, finite and gap indexes %.2f MiB, "
        "sampled for %d px: %zu entries\n",
        static_cast<unsigned long long>(kSamples), records / mib, indexes / mib, kWidth,
        series.sampled_readouts(kWidth)->size());
}

void print_figures() {
    auto get = [](const std::string& name) {
        const auto found = g_ms_per_iteration.find(name);
        return found == g_ms_per_iteration.end() ? NAN : found->second;
    };
    std::printf("\ndecimate one lap of %llu samples to %d px: %.3f ms (target at most 1 ms)\n",
                static_cast<unsigned long long>(kSamples), kWidth, get("decimate one lap"));
    // The headline: a new x range, as while zooming or panning, decimates every layer again.
    std::printf(
        "rasterise a row of %d laps after a new x range (decimated again): %.3f ms wall, %.3f ms "
        "CPU of all threads\n",
        kLaps, get("row zoomed"), get("row zoomed cpu"));
    std::printf(
        "  parts: layers decimated and drawn %.3f ms, composite %.3f ms; one layer "
        "alone (decimate + stroke) %.3f ms\n",
        get("row zoomed masks"), get("row zoomed composite"), get("one layer"));
    for (const int rem : {16, 18, 28}) {
        const std::string name = "row zoomed rem " + std::to_string(rem);
        std::printf("  traces %.2f px wide (root size %d px): %.3f ms wall, %.3f ms CPU\n",
                    rem / 14.0, rem, get(name), get(name + " cpu"));
    }
    std::printf(
        "rasterise a row of %d laps after a new y range: %.3f ms wall (target at most 2 "
        "ms), %.3f ms CPU\n",
        kLaps, get("row ours"), get("row ours cpu"));
    std::printf("  parts: layers drawn %.3f ms, composite %.3f ms\n", get("row ours masks"),
                get("row ours composite"));
#ifdef KELVANOR_WITH_QCUSTOMPLOT
    const double wall = get("row zoomed qcustomplot");
    const double cpu = get("row zoomed qcustomplot cpu");
    std::printf(
        "QCustomPlot, the same row after a new x range: %.3f ms wall, %.3f ms CPU; ratio "
        "ours/QCustomPlot %.3fx wall, %.3fx CPU (targets at most 0.5x each)\n",
        wall, cpu, get("row zoomed") / wall, get("row zoomed cpu") / cpu);
    std::printf(
        "QCustomPlot after a new y range: %.3f ms wall, %.3f ms CPU; ratio %.3fx wall, %.3fx "
        "CPU\n",
        get("row qcustomplot"), get("row qcustomplot cpu"),
        get("row ours") / get("row qcustomplot"), get("row ours cpu") / get("row qcustomplot cpu"));
#else
    std::printf("QCustomPlot not found: no comparison\n");
#endif
    std::printf("live lap frame of 60 samples: %.4f ms (target at most 0.2 ms)\n",
                get("live frame"));
    std::printf("  keeping readouts and sampling them every frame: %.4f ms\n",
                get("live frame with readouts"));
    print_readout_memory();
}

}  // namespace
}  // namespace kelvanor::desk::traces

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef KELVANOR_WITH_QCUSTOMPLOT
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kelvanor::desk::traces::print_figures();
    return 0;
}
