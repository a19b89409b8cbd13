// The scatter widget's frame worked out by hand: shown ranges, paint order, value-to-pixel
// mapping and marker shapes.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "kelvanor-desk/widgets/scatter/scatter_markers.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_painting.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_point_image.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_tooltip.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"

namespace kelvanor::desk::widgets {
namespace {

// Default settings leave both bounds automatic and the axis linear.
constexpr ScatterRangeSettings automatic{};

// A bound whose auto flag is set ignores the number given for it, so manual(0, 0, true, true) acts
// like automatic settings.
ScatterRangeSettings manual(double min, double max, bool min_auto = false, bool max_auto = false,
                            bool log = false) {
    return {.manual_min = min,
            .manual_max = max,
            .auto_min = min_auto,
            .auto_max = max_auto,
            .logarithmic = log};
}

ScatterRangeSettings logarithmic() {
    ScatterRangeSettings s;
    s.logarithmic = true;
    return s;
}

// One lap on axis 0 whose points span [x_lo, x_hi] and [y_lo, y_hi]; the y range of a
// logarithmic axis is given as it would be read from the points.
struct Ranges {
    std::pair<double, double> x;
    std::pair<double, double> y;
};
// y_axes starts empty and is filled by set_scatter_ranges, so front() may only be read after that
// call.
Ranges ranges_of(std::optional<ScatterPointBounds> bounds, std::optional<ScatterValueSpan> y_span,
                 ScatterRangeSettings y_settings, ScatterRangeSettings x_settings = automatic) {
    ScatterFrame frame;
    frame.laps.push_back(ScatterLap{});
    set_scatter_ranges(frame, {y_settings}, x_settings, {bounds}, {y_span});
    return {frame.x_range, frame.y_axes.front().range};
}

TEST(ScatterFrameRanges, AutomaticBoundsPadTheDataAndFallBackWhenThereIsNone) {
    struct Case {
        const char* name;
        // The four numbers are the lowest x, highest x, lowest y and highest y, in that order.
        std::optional<ScatterPointBounds> bounds;
        std::optional<ScatterValueSpan> y;
        ScatterRangeSettings y_settings;
        ScatterRangeSettings x_settings;
        std::pair<double, double> x_range;
        std::pair<double, double> y_range;
    };
    // Automatic bounds add 5% of the span at each end, so 0 to 100 becomes -5 to 105. A single
    // value has no span and is padded by 5% of itself, but by no less than 0.05: 5 gives 4.75 to
    // 5.25, and 0.3 gives 0.25 to 0.35. Bounds that cannot form a range are replaced as a pair, by
    // 0 to 1 on a linear axis and 0.1 to 1 on a logarithmic one, so the valid bound is not kept
    // either.
    const std::vector<Case> cases = {
        {"no points", std::nullopt, std::nullopt, automatic, automatic, {0, 1}, {0, 1}},
        {"no points, logarithmic",
         std::nullopt,
         std::nullopt,
         logarithmic(),
         automatic,
         {0, 1},
         {0.1, 1}},
        {"every x is 5",
         ScatterPointBounds{5, 5, 0, 100},
         ScatterValueSpan{0, 100},
         automatic,
         automatic,
         {4.75, 5.25},
         {-5, 105}},
        {"every x is 0.3",
         ScatterPointBounds{0.3, 0.3, 0, 100},
         ScatterValueSpan{0, 100},
         automatic,
         automatic,
         {0.25, 0.35},
         {-5, 105}},
        {"manual X bounds win",
         ScatterPointBounds{5, 5, 0, 100},
         ScatterValueSpan{0, 100},
         automatic,
         manual(-2.5, 2.5),
         {-2.5, 2.5},
         {-5, 105}},
        {"a manual minimum above the automatic maximum",
         ScatterPointBounds{0, 1, 20, 30},
         ScatterValueSpan{20, 30},
         manual(50, 0, false, true),
         automatic,
         {-0.05, 1.05},
         {0, 1}},
        {"logarithmic with a manual minimum of 0",
         ScatterPointBounds{0, 1, 1, 100},
         ScatterValueSpan{1, 100},
         manual(0, 0, false, true, true),
         automatic,
         {-0.05, 1.05},
         {0.1, 1}},
    };
    for (const Case& c : cases) {
        const Ranges r = ranges_of(c.bounds, c.y, c.y_settings, c.x_settings);
        EXPECT_NEAR(r.x.first, c.x_range.first, 1e-12) << c.name;
        EXPECT_NEAR(r.x.second, c.x_range.second, 1e-12) << c.name;
        EXPECT_NEAR(r.y.first, c.y_range.first, 1e-12) << c.name;
        EXPECT_NEAR(r.y.second, c.y_range.second, 1e-12) << c.name;
    }
}

TEST(ScatterFrameRanges, ALogarithmicAxisPadsInDecades) {
    // A single value has no decades to take 5% of, so it gets half a decade on each side: 10
    // becomes about 3.16 to 31.6.
    const Ranges ten =
        ranges_of(ScatterPointBounds{0, 1, 10, 10}, ScatterValueSpan{10, 10}, logarithmic());
    EXPECT_NEAR(ten.y.first, 10 / std::sqrt(10.0), 1e-9) << "half a decade below";
    EXPECT_NEAR(ten.y.second, 10 * std::sqrt(10.0), 1e-9);
    // 1 to 100 spans two decades, and 5% of that is 0.1 decade. The range runs from 10^-0.1, about
    // 0.79, to 10^2.1, about 126, so the lower bound stays above zero.
    const Ranges wide =
        ranges_of(ScatterPointBounds{0, 1, 1, 100}, ScatterValueSpan{1, 100}, logarithmic());
    EXPECT_NEAR(wide.y.first, std::pow(100.0, -0.05), 1e-9);
    EXPECT_NEAR(wide.y.second, std::pow(100.0, 1.05), 1e-9);
}

TEST(ScatterFrameRanges, TheXRangeUnitesTheLapsOfEveryAxis) {
    ScatterFrame frame;
    frame.laps = {ScatterLap{.axis = 0}, ScatterLap{.axis = 1}};
    // The laps cover x 0 to 40 and 60 to 100. Their union is 0 to 100, and the 5% is added once to
    // that union, not to each lap. Y ranges stay separate: axis 1 holds 5 to 6 and starts at 4.95.
    set_scatter_ranges(frame, {automatic, automatic}, manual(0, 0, true, true),
                       {ScatterPointBounds{0, 40, 0, 1}, ScatterPointBounds{60, 100, 5, 6}},
                       {ScatterValueSpan{0, 1}, ScatterValueSpan{5, 6}});
    EXPECT_NEAR(frame.x_range.first, -5, 1e-12);
    EXPECT_NEAR(frame.x_range.second, 105, 1e-12);
    ASSERT_EQ(frame.y_axes.size(), 2U);
    EXPECT_NEAR(frame.y_axes[1].range.first, 4.95, 1e-12);
    EXPECT_EQ(frame.y_axes[1].shape, ScatterMarkerShape::square);
}

TEST(ScatterFramePixels, LargerValuesAreDrawnHigherAndUnplaceableValuesHaveNoPixel) {
    ScatterFrame frame;
    frame.x_range = {0, 100};
    frame.y_axes = {ScatterAxisFrame{.range = {0, 10}},
                    ScatterAxisFrame{.range = {1, 100}, .logarithmic = true}};
    // The area runs from x 100 to 300 and y 50 to 150. Pixel y grows downwards, so the lowest
    // value lands on 150 and the highest on 50.
    const kui::Bounds area{{100, 50}, {200, 100}};
    EXPECT_EQ(scatter_pixel(frame, 0, area, 0, 0), (kui::Point{100, 150})) << "bottom left";
    EXPECT_EQ(scatter_pixel(frame, 0, area, 100, 10), (kui::Point{300, 50})) << "top right";
    // 10 is halfway between 1 and 100 in decades, which puts it at y 100.
    EXPECT_EQ(scatter_pixel(frame, 1, area, 50, 10), (kui::Point{200, 100})) << "a decade in";
    // Values outside the range are not clamped: x 150 is one and a half widths from the left edge,
    // at 400, and y -10 is one height below the bottom, at 250. Keeping such points off the plot
    // is left to the caller.
    EXPECT_EQ(scatter_pixel(frame, 0, area, 150, -10), (kui::Point{400, 250})) << "outside";
    EXPECT_FALSE(scatter_pixel(frame, 1, area, 50, 0)) << "0 on a logarithmic axis";
    EXPECT_FALSE(scatter_pixel(frame, 0, area, std::nan(""), 1));
    EXPECT_FALSE(scatter_pixel(frame, 2, area, 1, 1)) << "no such axis";
}

TEST(ScatterFrameOrder, BackgroundLapsFirstThenByAxisWithTheHighlightedLapOnTop) {
    std::vector<ScatterLap> laps = {
        {.axis = 1, .lap = 7},
        {.axis = 0, .lap = 7},
        {.axis = 0, .lap = 8},
        {.axis = 1, .lap = 8},
        {.axis = 0, .lap = 9, .background = true},
    };
    // Later laps are painted over earlier ones. Lap 9 comes first as background, then lap 8 on
    // axes 0 and 1, then the highlighted lap 7 on axes 0 and 1. The highlight therefore outranks
    // the axis: lap 7 on axis 0 is painted after lap 8 on axis 1.
    order_scatter_laps(laps, 7);
    std::vector<std::pair<std::size_t, std::uint64_t>> order;
    for (const auto& lap : laps)
        order.emplace_back(lap.axis, lap.lap);
    EXPECT_EQ(order, (std::vector<std::pair<std::size_t, std::uint64_t>>{
                         {0, 9}, {0, 8}, {1, 8}, {0, 7}, {1, 7}}));
}

TEST(ScatterMarkers, TheFourShapesScaleTheRadiusByTheirFactors) {
    // The circle is an octagon with a corner every 45 degrees, so its second corner is at 2 * cos
    // 45°, about 1.414.
    const auto circle = marker_outline(ScatterMarkerShape::circle, 2);
    ASSERT_EQ(circle.size(), 8U);
    EXPECT_EQ(circle[0], (kui::Point{2, 0}));
    EXPECT_FLOAT_EQ(circle[1].x, 1.4142135F);
    // The factors are 0.9 for half the square's side, 1.3 for the triangle's corners and 1.25 for
    // the diamond's tips. Outlines are centred on the origin with y growing downwards, so a
    // negative y is above the centre.
    const auto square = marker_outline(ScatterMarkerShape::square, 10);
    EXPECT_EQ(square[0], (kui::Point{-9, -9}));
    const auto triangle = marker_outline(ScatterMarkerShape::triangle, 10);
    ASSERT_EQ(triangle.size(), 3U);
    EXPECT_EQ(triangle[0], (kui::Point{0, -13})) << "apex up";
    EXPECT_FLOAT_EQ(triangle[1].x, 0.866F * 13);
    EXPECT_FLOAT_EQ(triangle[1].y, 6.5F);
    EXPECT_EQ(marker_outline(ScatterMarkerShape::diamond, 4)[1], (kui::Point{5, 0}));
    EXPECT_EQ(marker_outline(ScatterMarkerShape::triangle, -1)[0], (kui::Point{0, 1.3F}))
        << "a negative radius points the triangle down";
}

TEST(ScatterMarkers, AMarkerPathIsItsOutlineAroundTheCentre) {
    // Radius 4 gives a tip distance of 5, so the path starts at the top tip, 5 px above the centre
    // (5, 5).
    const auto one = marker_path(ScatterMarkerShape::diamond, {5, 5}, 4);
    ASSERT_EQ(one.commands().size(), 5U) << "move, three lines and a close";
    EXPECT_EQ(one.commands().front().p, (kui::Point{5, 0}));
}

TEST(ScatterCursorMarker, TheRingIsAtMostOneAndAHalfDesignPixelsWide) {
    // At a 14 px rem the ring takes 1.5 px, leaving 3.5 of 5. Taking that much from a radius of
    // 1.5 would leave no opening, so the ring becomes thinner and 0.5 remains.
    EXPECT_FLOAT_EQ(current_marker_inner_radius(5, 14), 3.5F);
    EXPECT_FLOAT_EQ(current_marker_inner_radius(1.5F, 14), 0.5F);
    EXPECT_FLOAT_EQ(current_marker_inner_radius(10, 28), 7.0F) << "a 28 px rem doubles the ring";
}

}  // namespace
}  // namespace kelvanor::desk::widgets

namespace kelvanor::desk {
namespace {

// Pixels are stored row by row with four bytes each, alpha last. In an image 40 wide, pixel (10,
// 10) has its alpha at (10 * 40 + 10) * 4 + 3 = 1643. x must be below the width, or the index
// falls in the next row.
std::uint8_t alpha_at(const kui::ImageData& image, int x, int y) {
    return image.rgba[static_cast<std::size_t>((y * image.width + x) * 4 + 3)];
}

TEST(ScatterPointImage, MarkersCoverTheirShapeAndStayInsideTheImage) {
    ScatterPointImage image(40, 20);
    // Pixel (10, 10) has its centre at (10.5, 10.5). With a half side of 2.7 the first square
    // covers 7.8 to 13.2 both ways, so pixel 12 is fully covered and pixel 15 untouched. The
    // second square ends at x -0.3, outside the image, and the third crosses the bottom right
    // corner.
    const std::vector<ScatterPoint> points = {{10.5F, 10.5F}, {-3, 5}, {39.9F, 19.9F}};
    image.stamp(ScatterMarkerShape::square, 3.0F, points, kui::Rgba{1, 0, 0, 1});
    const auto done = image.take();
    ASSERT_EQ(done->width, 40);
    EXPECT_EQ(alpha_at(*done, 10, 10), 255) << "inside the square";
    EXPECT_EQ(alpha_at(*done, 12, 12), 255) << "the half side is 2.7 px";
    EXPECT_EQ(alpha_at(*done, 15, 10), 0) << "beyond the square";
    EXPECT_EQ(done->rgba[static_cast<std::size_t>((10 * 40 + 10) * 4)], 255) << "red";
    EXPECT_GT(alpha_at(*done, 39, 19), 0) << "a marker at the corner is clipped, not dropped";
    const auto cleared = image.take();
    EXPECT_EQ(alpha_at(*cleared, 10, 10), 0) << "taking the image empties the stamp";
}

TEST(ScatterPointImage, HalfOpaqueMarkersBlendOverEachOther) {
    ScatterPointImage image(10, 10);
    const std::vector<ScatterPoint> one = {{5.5F, 5.5F}};
    image.stamp(ScatterMarkerShape::circle, 2.0F, one, kui::Rgba{0, 0, 1, 0.5F});
    image.stamp(ScatterMarkerShape::circle, 2.0F, one, kui::Rgba{0, 0, 1, 0.5F});
    // The second marker adds half of what the first left uncovered: 0.5 + 0.5 * 0.5 = 0.75, and
    // 0.75 * 255 = 191.25 is stored as 191.
    EXPECT_EQ(alpha_at(*image.take(), 5, 5), 191) << "0.5 over 0.5 covers three quarters";
}

// Stamps of one size follow each other on a thread: a new one starts clear whether the one
// before was taken or dropped with markers on it.
TEST(ScatterPointImage, ANewStampIsClearWhateverTheOneBeforeLeft) {
    const std::vector<ScatterPoint> points = {{5.5F, 5.5F}, {14.25F, 3.75F}};
    const auto all_clear = [](const kui::ImageData& image) {
        return std::ranges::all_of(image.rgba, [](std::uint8_t b) { return b == 0; });
    };
    {
        // Each stamp lives in its own block, so it is destroyed before the next one of the same
        // size is made.
        ScatterPointImage taken(20, 10);
        taken.stamp(ScatterMarkerShape::circle, 3.0F, points, kui::Rgba{1, 1, 1, 1});
        ASSERT_FALSE(all_clear(*taken.take()));
    }
    {
        ScatterPointImage dropped(20, 10);
        EXPECT_TRUE(all_clear(*dropped.take())) << "after a taken stamp";
        // These markers are never taken, so they are still in the stamp when it is destroyed.
        dropped.stamp(ScatterMarkerShape::square, 4.0F, points, kui::Rgba{0, 1, 0, 1});
    }
    ScatterPointImage next(20, 10);
    EXPECT_TRUE(all_clear(*next.take())) << "after a stamp dropped with markers on it";
}

// A fully covered pixel holds the premultiplied colour, each channel clamped to 0..1 and rounded
// half up to a byte, whatever its column in the image (four channels are turned into bytes at
// once where the processor can).
TEST(ScatterPointImage, CoveredPixelsHoldTheClampedPremultipliedColourRounded) {
    struct Case {
        kui::Rgba colour;
        std::array<std::uint8_t, 4> bytes;
    };
    // Colour is multiplied by alpha before rounding. In the second case 0.2 * 0.5 * 255 = 25.5
    // becomes 26 and 0.6 * 0.5 * 255 = 76.5 becomes 77, which pins down rounding half up. The
    // third case clamps 1.5 to 255 and -0.25 to 0.
    const Case cases[] = {
        {{1, 0, 0, 1}, {255, 0, 0, 255}},
        {{0.2F, 0.6F, 1.0F, 0.5F}, {26, 77, 128, 128}},
        {{1.5F, -0.25F, 0.999F, 1.0F}, {255, 0, 255, 255}},
        {{0.002F, 0.5F, 0.01F, 0.25F}, {0, 32, 1, 64}},
    };
    for (const Case& c : cases)
        for (const float x : {3.5F, 8.5F, 13.5F}) {
            ScatterPointImage image(19, 9);
            const std::vector<ScatterPoint> one = {{x, 4.5F}};
            image.stamp(ScatterMarkerShape::square, 3.0F, one, c.colour);
            const auto done = image.take();
            // The cast drops the half, so x 3.5 reads column 3 in row 4. That pixel lies well
            // inside the 2.7 px half side, so its bytes are free of edge blending.
            const auto at = static_cast<std::size_t>((4 * 19 + static_cast<int>(x)) * 4);
            const std::array<std::uint8_t, 4> got = {done->rgba[at], done->rgba[at + 1],
                                                     done->rgba[at + 2], done->rgba[at + 3]};
            EXPECT_EQ(got, c.bytes)
                << c.colour.r << " " << c.colour.g << " " << c.colour.b << " at x " << x;
        }
}

// The markers' masks are kept from image to image: an image stamped after others of more shapes
// and radii than are kept is the same as the first one stamped with its marker.
TEST(ScatterPointImage, AnImageIsTheSameWhateverWasStampedBefore) {
    // The points sit at different fractions of a pixel, so their edges cover pixels differently
    // and a mask made for the wrong position would show up.
    const std::vector<ScatterPoint> points = {{5.25F, 5.75F}, {12.5F, 8.0F}, {17.75F, 3.25F}};
    const auto stamped = [&](ScatterMarkerShape shape, float radius_px) {
        ScatterPointImage image(24, 12);
        image.stamp(shape, radius_px, points, kui::Rgba{0, 1, 0, 0.75F});
        return image.take()->rgba;
    };
    const auto first = stamped(ScatterMarkerShape::circle, 2.5F);
    // Five other circles and a square follow the first image, so the final circle of radius 2.5
    // cannot count on its earlier masks still being kept.
    for (const float radius : {1.0F, 2.0F, 3.0F, 4.0F, 5.0F})
        (void)stamped(ScatterMarkerShape::circle, radius);
    (void)stamped(ScatterMarkerShape::square, 2.5F);
    EXPECT_EQ(stamped(ScatterMarkerShape::circle, 2.5F), first);
    // The circle of this radius has just been stamped, so masks looked up by radius alone would
    // return the circle here.
    EXPECT_NE(stamped(ScatterMarkerShape::square, 2.5F), first) << "a shape has masks of its own";
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

TEST(ScatterTooltip, ValuesTakeTheirChannelsDecimals) {
    // The decimals come from the channel and the value is rounded to them: 123.456 with one
    // decimal reads 123.5, and a tiny value still shows its full count of zeros.
    EXPECT_EQ(scatter_tooltip_value({.label = "Speed", .value = 123.456, .decimals = 1}), "123.5");
    EXPECT_EQ(scatter_tooltip_value({.label = "Gear", .value = 3.0, .decimals = 0}), "3");
    EXPECT_EQ(scatter_tooltip_value({.label = "G", .value = 1e-9, .decimals = 2}), "0.00")
        << "never in exponent form";
}

}  // namespace
}  // namespace kelvanor::desk
