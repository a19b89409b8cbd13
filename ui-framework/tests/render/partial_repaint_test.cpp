// A repaint of part of the window skips what lies wholly outside that part: what reaches into it
// (antialiased edges, wide strokes, blurred shadows, glyphs, turned images) still paints there
// exactly as in a whole repaint, and a cached layer outside it is kept for later frames.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <span>

#include "render/qt_convert.hpp"
#include "render/render_caches.hpp"
#include "render/scene_painter.hpp"
#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_system.hpp"

using namespace kui;

namespace {

constexpr int side_px = 120;
// The part repainted: a band in the middle of the image.
const QRect part(40, 40, 40, 40);

const Hsla background = rgb(0x202020);

std::shared_ptr<ImageData> solid_image(int width, int height) {
    auto image = std::make_shared<ImageData>();
    image->width = width;
    image->height = height;
    image->rgba.assign(static_cast<std::size_t>(width * height) * 4, 255);  // opaque white
    return image;
}

QImage painted(const Scene& scene, std::optional<QRect> clip, detail::RenderCaches& caches,
               App& app) {
    QImage image(side_px, side_px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        if (clip)
            p.setClipRect(*clip);
        p.setRenderHint(QPainter::TextAntialiasing);
        detail::paint_scene(p, scene, 1, caches, app.svg_renderer());
    }
    caches.end_frame();
    return image;
}

// A primitive whose box lies outside the part, or overlaps it, and whose paint reaches into it.
struct Reaching {
    const char* name;
    Primitive primitive;
};

std::vector<Reaching> reaching_primitives(App& app) {
    Path line;  // 6 px above the part, stroked 16 px wide
    line.move_to({20, 34}).line_to({100, 34});
    StrokeStyle wide;
    wide.width = 16;
    Path wedge;  // a filled wedge whose middle corner reaches into the part
    wedge.move_to({82, 30}).line_to({60, 60}).line_to({82, 90}).close();
    const std::string text = "W";
    const TextRun run{text.size(), Font{}, rgb(0xffffff), false, std::nullopt};
    // A line box below the part, of a height smaller than the glyphs, which rise into it.
    const ShapedLine glyphs = app.text_system().shape_line(text, 40, std::span(&run, 1));
    return {
        {"a rounded, bordered box",
         QuadPrimitive{
             {{30, 50}, {30, 20}}, {6, 6, 6, 6}, rgb(0x3366cc), rgb(0xffffff), {2, 2, 2, 2}}},
        {"a shadow blurred in from a box beside the part",
         ShadowPrimitive{{{10, 42}, {28, 20}}, {}, {rgb(0xff0000), {0, 0}, 8, 0}}},
        {"a wide stroke above the part", PathPrimitive{line, rgb(0x00ff00), wide, true}},
        {"a filled wedge", PathPrimitive{wedge, rgb(0xffff00), std::nullopt, true}},
        {"glyphs risen above their line box", TextPrimitive{glyphs, {45, 84}, 10}},
        {"an image turned onto the part about a pivot in it",
         ImagePrimitive{solid_image(10, 10), {{90, 55}, {10, 10}}, {}, 180, {70, 60}}},
    };
}

bool painted_at(const QImage& image, QPoint at) {
    return QColor(image.pixel(at)) != detail::to_qcolor(background);
}

}  // namespace

TEST(PartialRepaint, WhatReachesIntoThePartPaintsThereAsInAWholeRepaint) {
    TestApp t;
    for (const Reaching& c : reaching_primitives(t.app())) {
        Scene scene;
        scene.push(QuadPrimitive{{{0, 0}, {side_px, side_px}}, {}, background, {}, {}});
        scene.push(c.primitive);
        detail::RenderCaches caches;
        const QImage whole = painted(scene, std::nullopt, caches, t.app());
        const QImage partial = painted(scene, part, caches, t.app());
        int differing = 0;
        int reached = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x) {
                differing += whole.pixel(x, y) != partial.pixel(x, y);
                reached += painted_at(partial, {x, y});
            }
        EXPECT_EQ(differing, 0) << c.name << ": the part differs from the whole repaint";
        EXPECT_GT(reached, 0) << c.name << ": nothing of it was painted in the part";
        EXPECT_EQ(qAlpha(partial.pixel(5, 5)), 0) << c.name << ": painted outside the part";
    }
}

TEST(PartialRepaint, ALayerOutsideThePartIsRasterisedAndKeptForTheNextFrame) {
    TestApp t;
    detail::RenderCaches caches;
    constexpr std::uint64_t layer_key = 7;
    const Bounds layer_box{{0, 0}, {20, 20}};
    auto content = std::make_shared<Scene>();
    content->push(QuadPrimitive{{{0, 0}, {20, 20}}, {}, rgb(0xff0000), {}, {}});
    Scene first;
    first.push(LayerPrimitive{layer_key, layer_box, content});
    const QImage away = painted(first, part, caches, t.app());
    EXPECT_EQ(qAlpha(away.pixel(10, 10)), 0) << "the layer lies outside the part";

    Scene cached;  // the next frame finds the layer's image by its key
    cached.push(LayerPrimitive{layer_key, layer_box, nullptr});
    const QImage later = painted(cached, std::nullopt, caches, t.app());
    EXPECT_EQ(QColor(later.pixel(10, 10)), QColor(Qt::red));
}
