// Painting at 1920x1080 on the raster backend: a frame of ten plot-like polylines of 10,000
// points each at 1 px, antialiased; a frame that blits cached plot layers and draws a cursor line.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>

#include "render/render_caches.hpp"
#include "render/scene_painter.hpp"
#include "render/svg_renderer.hpp"
#include "ui-framework/scene.hpp"

using namespace kui;

namespace {

// Creates the process's one QGuiApplication on the first call and returns the same one afterwards.
// The argument variables are static because Qt keeps referring to argc and argv for as long as the
// application object lives.
QGuiApplication& qt() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // Must come before the application is constructed, which is when Qt picks its platform. A
    // value already in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
    return app;
}

// Needs at least two points, because x is spaced by points - 1: i = 0 lands on the left edge and
// the last point on the right edge. The curve stays within 0.4 of the height from the centre, or
// 43.2 px in a band 108 px high.
Path plot_line(int index, int points, Bounds area) {
    std::vector<Point> pts;
    pts.reserve(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        float x =
            area.left() + area.size.width * static_cast<float>(i) / static_cast<float>(points - 1);
        // Adding the index shifts each curve so that no two are alike. Over 10,000 points the
        // phase grows by about 130 radians, roughly twenty waves.
        float phase = static_cast<float>(i) * 0.013f + static_cast<float>(index);
        float y =
            area.center().y + area.size.height * 0.4f * std::sin(phase) * std::cos(phase * 0.37f);
        pts.push_back({x, y});
    }
    return Path::polyline(pts);
}

Scene plot_scene(float width) {
    Scene scene;
    Bounds area{{0, 0}, {1920, 1080}};
    scene.push(QuadPrimitive{area, {}, white(), {}, {}});
    for (int i = 0; i < 10; ++i) {
        Bounds band{{0, 108.f * static_cast<float>(i)}, {1920, 108}};
        StrokeStyle stroke;
        stroke.width = width;
        scene.push(PathPrimitive{plot_line(i, 10000, band),
                                 hsla(0.1f * static_cast<float>(i), 0.7f, 0.45f, 1), stroke, true});
    }
    return scene;
}

// The caches and the SVG renderer belong to the caller, so what one frame stores is there for the
// next. The painter ends when this returns, and the image can then be read.
void paint(const Scene& scene, QImage& target, detail::RenderCaches& caches, SvgRenderer& svgs) {
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    detail::paint_scene(p, scene, 1, caches, svgs);
}

void BM_TenPolylines10kPoints1px(benchmark::State& state) {
    qt();
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    detail::RenderCaches caches;
    SvgRenderer svgs;
    Scene scene = plot_scene(1);
    // The scene is built once above, so only painting is timed.
    for (auto _ : state) {
        paint(scene, target, caches, svgs);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_TenPolylines10kPoints1px)->Unit(benchmark::kMillisecond);

void BM_TenPolylines10kPoints2px(benchmark::State& state) {
    qt();
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    detail::RenderCaches caches;
    SvgRenderer svgs;
    Scene scene = plot_scene(2);
    for (auto _ : state) {
        paint(scene, target, caches, svgs);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_TenPolylines10kPoints2px)->Unit(benchmark::kMillisecond);

void BM_CachedLayersAndCursorLine(benchmark::State& state) {
    qt();
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    detail::RenderCaches caches;
    SvgRenderer svgs;
    // Frame one rasterises the layers; later frames only blit them.
    auto content = std::make_shared<Scene>(plot_scene(1));
    // The layer keeps the key 42 in each frame. A frame with null content has nothing to draw it
    // from and depends on the picture stored under that key.
    auto frame = [&](std::shared_ptr<Scene> layer_content, float cursor_x) {
        Scene s;
        s.push(LayerPrimitive{42, {{0, 0}, {1920, 1080}}, std::move(layer_content)});
        StrokeStyle cursor;
        cursor.width = 1;
        s.push(PathPrimitive{Path().move_to({cursor_x, 0}).line_to({cursor_x, 1080}), black(),
                             cursor, false});
        return s;
    };
    // This untimed frame is the only one that carries the content, so it has to come before the
    // loop.
    paint(frame(content, 10), target, caches, svgs);
    caches.end_frame();
    float x = 0;
    for (auto _ : state) {
        Scene s = frame(nullptr, x);
        paint(s, target, caches, svgs);
        caches.end_frame();
        // Keeps the cursor inside the image: after 1918 comes 1925, which wraps to 5.
        x = std::fmod(x + 7, 1920);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_CachedLayersAndCursorLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
