// The fast rasteriser of wide strokes draws what the general stroker draws, to within the
// antialiasing of an edge, and refuses what it does not draw.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdlib>
#include <string>

#include "render/qt_convert.hpp"
#include "render/wide_stroke_raster.hpp"

using namespace kui;

namespace {

constexpr int stroke_side_px = 96;

// QImage leaves its pixels uninitialised, so the fill is what makes two canvases comparable. The
// refusal test also relies on it, as it compares an untouched image with a fresh one from here.
QImage blank_canvas() {
    QImage image(stroke_side_px, stroke_side_px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

const QRectF whole_canvas(0, 0, stroke_side_px, stroke_side_px);

// Each run becomes one open subpath. A run must hold at least one point, since front() of an empty
// vector is undefined; a run of a single point adds only a move_to.
Path stroke_runs_path(const std::vector<std::vector<Point>>& runs) {
    Path path;
    for (const auto& run : runs) {
        path.move_to(run.front());
        for (std::size_t i = 1; i < run.size(); ++i)
            path.line_to(run[i]);
    }
    return path;
}

// Gives the reference image. The pen width stays in path units because the painter's transform
// scales it along with the points, unlike in stroked_fast.
QImage stroked_by_qt(const Path& path, Hsla colour, float width, LineCap cap,
                     const QTransform& transform, float opacity = 1) {
    QImage image = blank_canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(transform);
    p.setOpacity(opacity);
    QPen pen(detail::to_qcolor(colour), width);
    pen.setCapStyle(cap == LineCap::round    ? Qt::RoundCap
                    : cap == LineCap::square ? Qt::SquareCap
                                             : Qt::FlatCap);
    // The fast call takes no join style, so the reference has to fix one; another join here would
    // make the corners of the zigzag and the sharp turn differ.
    pen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(detail::to_qpath(path), pen);
    return image;
}

// A refusal is a non-fatal failure here: the image is still returned, blank if nothing was drawn,
// and the caller's comparison goes on.
QImage stroked_fast(const Path& path, Hsla colour, float width, LineCap cap,
                    const QTransform& transform, float opacity = 1) {
    QImage image = blank_canvas();
    // The width is passed in device pixels, scaled by m11 alone: width 5 under a scale of 2 goes
    // in as 10. This fits the reference only while a case scales x and y alike and does not turn.
    EXPECT_TRUE(detail::paint_wide_stroke_fast(image, transform, whole_canvas, path.commands(),
                                               colour, width * static_cast<float>(transform.m11()),
                                               cap, opacity));
    return image;
}

struct StrokeDifference {
    int largest = 0;       // the largest difference of one channel of one pixel
    int far_off = 0;       // pixels with a channel more than a sixth of full scale off
    double ink_ratio = 0;  // the fast image's summed alpha over the general stroker's
};

// Both images must be stroke_side_px square, as the loops take their bounds from that constant and
// not from the images.
StrokeDifference stroke_difference(const QImage& fast, const QImage& qt) {
    StrokeDifference d;
    double fast_ink = 0, qt_ink = 0;
    for (int y = 0; y < stroke_side_px; ++y)
        for (int x = 0; x < stroke_side_px; ++x) {
            const QRgb a = fast.pixel(x, y), b = qt.pixel(x, y);
            int largest = 0;
            // Goes through the four 8-bit channels of the pixel. The casts to int come before the
            // subtraction because QRgb is unsigned, and 10 - 20 would otherwise wrap to a huge
            // value.
            for (const int shift : {0, 8, 16, 24})
                largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                                     static_cast<int>((b >> shift) & 0xFF)));
            d.largest = std::max(d.largest, largest);
            // The integer division gives 42, so a pixel counts from a difference of 43 on, and
            // once however many of its channels differ.
            d.far_off += largest > 255 / 6;
            fast_ink += qAlpha(a);
            qt_ink += qAlpha(b);
        }
    // A blank reference yields 0 instead of a division by zero, and 0 then fails the caller's
    // check for a ratio near 1.
    d.ink_ratio = qt_ink > 0 ? fast_ink / qt_ink : 0;
    return d;
}

struct StrokeCase {
    std::string name;
    std::vector<std::vector<Point>> runs;
    float width;
    LineCap cap;
    QTransform transform;
    float opacity = 1;
};

TEST(WideStrokeRaster, StrokesMatchTheGeneralStrokerToWithinAnEdgesAntialiasing) {
    const Hsla orange = rgb(0xE8A23A);
    // Points and widths are in path units. The last transform scales before it moves, so {5, 40}
    // lands on (13.5, 82), still inside the canvas.
    const std::vector<StrokeCase> cases = {
        {"a zigzag with round caps",
         {{{10, 80}, {30, 15}, {50, 80}, {85, 20}}},
         10,
         LineCap::round,
         {}},
        {"a sharp turn with flat ends", {{{10, 20}, {80, 40}, {12, 60}}}, 9, LineCap::butt, {}},
        {"square ends at a fractional width",
         {{{15.3F, 50.7F}, {80.2F, 44.1F}}},
         7.5F,
         LineCap::square,
         {}},
        {"many short segments of a curve",
         [] {
             // 121 points over 3 radians of a circle of radius 34: each step of 0.025 is about
             // 0.85 px long, far shorter than the stroke is wide, so neighbouring pieces overlap
             // heavily.
             std::vector<Point> arc;
             for (int k = 0; k <= 120; ++k) {
                 const float a = static_cast<float>(k) * 0.025F;
                 arc.push_back({48 + 34 * std::cos(a), 48 + 34 * std::sin(a)});
             }
             return std::vector<std::vector<Point>>{arc};
         }(),
         6,
         LineCap::butt,
         {}},
        {"two crossing runs drawn as one union",
         {{{10, 10}, {85, 85}}, {{10, 85}, {85, 10}}},
         8,
         LineCap::round,
         {}},
        {"a scaled and moved stroke at half opacity",
         {{{5, 40}, {20, 5}, {40, 40}}},
         5,
         LineCap::round,
         QTransform::fromTranslate(3.5, 2).scale(2, 2),
         0.5F},
    };
    for (const StrokeCase& c : cases) {
        const Path path = stroke_runs_path(c.runs);
        const StrokeDifference d =
            stroke_difference(stroked_fast(path, orange, c.width, c.cap, c.transform, c.opacity),
                              stroked_by_qt(path, orange, c.width, c.cap, c.transform, c.opacity));
        // An edge pixel may differ by under half its coverage, a few by more than a sixth.
        EXPECT_LE(d.largest, 100) << c.name;
        EXPECT_LE(d.far_off, 4) << c.name;
        // The total catches a small bias spread along all edges, such as a stroke slightly too
        // thin, which could stay under both per-pixel limits.
        EXPECT_NEAR(d.ink_ratio, 1.0, 0.015) << c.name;
    }
}

TEST(WideStrokeRaster, WhatItDoesNotDrawIsLeftUntouchedForTheGeneralStroker) {
    const Hsla blue = rgb(0x3050E0);
    Path closed;
    closed.move_to({10, 10}).line_to({80, 10}).line_to({40, 70}).close();
    Path dot;
    dot.move_to({40, 40}).line_to({40, 40});
    Path no_start;
    no_start.line_to({40, 40}).line_to({60, 60});
    // Shared by the last two cases, so that the transform or the width is all that sets them apart
    // from a plain open line.
    const Path line = stroke_runs_path({{{10, 10}, {80, 70}}});
    QTransform turned;
    turned.rotate(30);
    const struct {
        std::string name;
        const Path& path;
        float width;
        QTransform transform;
    } refused[] = {
        {"a closed subpath", closed, 8, {}},
        {"a subpath of no length", dot, 8, {}},
        {"a line_to without a start", no_start, 8, {}},
        {"a turned transform", line, 8, turned},
        {"a line wider than the rasteriser draws", line, 200, {}},
    };
    for (const auto& r : refused) {
        QImage image = blank_canvas();
        EXPECT_FALSE(detail::paint_wide_stroke_fast(
            image, r.transform, whole_canvas, r.path.commands(), blue, r.width, LineCap::round, 1))
            << r.name;
        // Returning false is not enough: whatever was painted before the refusal would remain
        // under the general stroker's own drawing.
        EXPECT_EQ(image, blank_canvas()) << r.name;
    }
}

// The line runs from x 5 to 90 and the clip from 20 to 60, so the stroke crosses both upright
// edges of the clip.
TEST(WideStrokeRaster, NothingIsPaintedOutsideTheClip) {
    const Path line = stroke_runs_path({{{5, 48}, {90, 48}}});
    QImage image = blank_canvas();
    const QRectF clip(20, 0, 40, stroke_side_px);
    ASSERT_TRUE(detail::paint_wide_stroke_fast(image, {}, clip, line.commands(), rgb(0x20A040), 12,
                                               LineCap::round, 1));
    for (int y = 0; y < stroke_side_px; ++y)
        for (int x = 0; x < stroke_side_px; ++x)
            if (!clip.contains(QPointF(x + 0.5, y + 0.5))) {
                // Pixels are judged by their centres: column 19 (19.5) lies outside and must stay
                // empty, column 20 (20.5) lies inside.
                EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
            }
    // Without this pixel, on the stroke's centre line and inside the clip, a rasteriser that
    // painted nothing would pass.
    EXPECT_EQ(qAlpha(image.pixel(40, 48)), 255);
}

}  // namespace
