/*
 * Checks when a trace row may reuse its masks instead of drawing again, and which lines, fills and
 * point budgets it produces. In the caching tests ramp_series builds the points, layer_of maps
 * them onto a row, render returns the image, and rasterised_layers tells whether drawing happened.
 * That counter runs over the whole life of a raster, so each expected count depends on the renders
 * before it. Where an uncached answer is needed, the same layer is drawn by a fresh raster. Other
 * tests call rasterise_layer or draw_thin_polyline directly to look at masks that an image does
 * not show.
 */
#include "kelvanor-desk-model/traces/trace_raster.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "traces/series_fixture.hpp"
#include "traces/thin_lines.hpp"

namespace kelvanor::desk::traces {
namespace {

// One point per unit of x from 0 to 1000, with values between 10 and 90, so the curve stays inside
// a 0 to 100 axis. The append is checked with EXPECT because ASSERT cannot be used in a function
// that returns a value.
LapSeries ramp_series() {
    std::vector<test::Sample> samples;
    for (int i = 0; i <= 1000; ++i)
        samples.push_back({double(i), 50.0 + 40.0 * std::sin(i / 50.0)});
    LapSeries series;
    EXPECT_TRUE(series.append_chunk(test::chunk_of(samples)));
    return series;
}

// At scale factor 1 a unit of the layer's range is one device pixel, so the tests can work out
// byte offsets by hand with a stride of 200 pixels.
const RowGeometry row{.width_px = 200, .height_px = 100, .scale_factor = 1.0f};

// The y range runs from 100 down to 0 because image rows count downwards: value 0 lands on the
// bottom edge and 100 on the top. The layer holds a pointer to the series, which must outlive the
// renders that use it.
TraceLayerInput layer_of(const LapSeries& series, double from, double to) {
    return {
        .series = &series,
        .layer_id = 1,
        .x = {.domain_start = from, .domain_end = to, .range_start = 0, .range_end = 200},
        .y = {.domain_start = 0, .domain_end = 100, .range_start = 100, .range_end = 0},
        .colour = kui::hsla(0.0f, 1.0f, 0.5f, 1.0f),
    };
}

// Looks at alpha alone, the fourth byte of each pixel, so the count does not depend on the layer's
// colour.
std::uint64_t painted_pixels(const kui::ImageData& image) {
    std::uint64_t count = 0;
    for (std::size_t i = 3; i < image.rgba.size(); i += 4)
        count += image.rgba[i] != 0;
    return count;
}

TEST(TraceRaster, ColourChangesRetintWithoutRasterising) {
    const LapSeries series = ramp_series();
    TraceRowRaster raster;
    TraceLayerInput layer = layer_of(series, 0, 500);
    const auto red = raster.render({&layer, 1}, row);
    layer.colour = kui::hsla(0.66f, 1.0f, 0.5f, 1.0f);
    const auto blue = raster.render({&layer, 1}, row);
    // Still 1 after two renders, so the second reused the first one's mask. The equal pixel counts
    // below show an unchanged shape, the unequal bytes that the new colour arrived.
    EXPECT_EQ(raster.rasterised_layers(), 1u);
    EXPECT_GT(painted_pixels(*red), 150u);
    EXPECT_EQ(painted_pixels(*red), painted_pixels(*blue));
    EXPECT_NE(red->rgba, blue->rgba);
}

TEST(TraceRaster, PanningInsideTheWindowTranslatesInsteadOfRasterising) {
    const LapSeries series = ramp_series();
    TraceRowRaster raster;
    TraceLayerInput layer = layer_of(series, 100, 300);
    (void)raster.render({&layer, 1}, row);
    // Both ends move by the same amount, so the view stays 200 units wide. A different width would
    // change the horizontal scale, and the old mask could not simply be shifted.
    layer.x.domain_start += 10;
    layer.x.domain_end += 10;
    (void)raster.render({&layer, 1}, row);
    EXPECT_EQ(raster.rasterised_layers(), 2u) << "the first pan draws the wider window";
    // Shifts count from the view 110 to 310, not from each other: they give 160 to 360, 70 to 270
    // and 200 to 400. Together these span 330 units, which fits a window twice the view's 200.
    for (double shift : {50.0, -40.0, 90.0}) {
        layer.x.domain_start = 110 + shift;
        layer.x.domain_end = 310 + shift;
        const auto panned = raster.render({&layer, 1}, row);
        EXPECT_EQ(raster.rasterised_layers(), 2u) << shift;
        // The translated image matches one drawn from scratch, give or take antialiasing.
        TraceRowRaster fresh;
        const auto direct = fresh.render({&layer, 1}, row);
        std::uint64_t differing = 0;
        // A pixel differs only when its alpha is off by more than half the full range, so softer
        // edges from a shifted mask do not count.
        for (std::size_t i = 3; i < direct->rgba.size(); i += 4)
            differing += std::abs(int(direct->rgba[i]) - int(panned->rgba[i])) > 128;
        EXPECT_LT(differing, painted_pixels(*direct) / 5) << shift;
    }
    layer.y.range_start = 90;  // a new height rebuilds
    (void)raster.render({&layer, 1}, row);
    EXPECT_EQ(raster.rasterised_layers(), 3u);
}

// A change of the drawn points draws the lap again; a lap growing outside the window the masks
// cover (a live lap running on beyond the view) keeps them.
TEST(TraceRaster, OnlyChangesInsideTheDrawnWindowRasteriseAgain) {
    struct Case {
        const char* name;
        double view_end;
        std::vector<test::Sample> appended;
        bool splice = false;
        bool rasterised_again;
    };
    // More points than a splice from the view's middle cuts away, all beyond the view.
    std::vector<test::Sample> beyond_the_lap;
    // A splice from sample 400 removes 601 of the 1001 points and these 700 replace them, so the
    // series ends up longer. A check of the point count alone would mistake that for growth beyond
    // the view.
    for (int i = 0; i < 700; ++i)
        beyond_the_lap.push_back({1100.0 + i, 10.0});
    const Case cases[] = {
        {"a point inside the view", 1200, {{1100.0, 10.0}}, false, true},
        {"points beyond the view", 500, {{1100.0, 10.0}, {1101.0, 12.0}}, false, false},
        {"a sample without a point", 500, {{std::nullopt, 10.0}}, false, false},
        {"a splice of points in the view", 500, beyond_the_lap, true, true},
    };
    for (const Case& c : cases) {
        LapSeries series = ramp_series();
        TraceRowRaster raster;
        TraceLayerInput layer = layer_of(series, 0, c.view_end);
        (void)raster.render({&layer, 1}, row);
        // The splice takes away the points from x = 400 to 500, which the view to 500 shows,
        // although everything it adds lies beyond 1100.
        if (c.splice) {
            const std::uint64_t from = 400;
            ASSERT_TRUE(series.splice_from(from, test::chunk_of(c.appended, from))) << c.name;
        } else {
            ASSERT_TRUE(series.append_chunk(test::chunk_of(c.appended, series.appended())))
                << c.name;
        }
        (void)raster.render({&layer, 1}, row);
        // The first render is included: 1 means the masks were kept, 2 that the change forced
        // another drawing.
        EXPECT_EQ(raster.rasterised_layers(), c.rasterised_again ? 2u : 1u) << c.name;
        if (c.rasterised_again)
            continue;
        // Once the view reaches the new points, they are drawn.
        layer.x.domain_end = 1200;
        (void)raster.render({&layer, 1}, row);
        EXPECT_EQ(raster.rasterised_layers(), 2u) << c.name;
    }
}

TEST(TraceRaster, FillAndStyleRules) {
    const LapSeries series = ramp_series();
    struct Case {
        LineStyle style;
        double fill_opacity;
        bool fills;
    };
    // The fill threshold is exclusive: 0.03 gives none, 0.031 does. Points refuse a fill at any of
    // the opacities tried here, while an invisible line still carries one.
    const Case cases[] = {
        {LineStyle::Solid, 0.03, false}, {LineStyle::Solid, 0.031, true},
        {LineStyle::Points, 0.5, false}, {LineStyle::Invisible, 0.5, true},
        {LineStyle::Solid, 2.0, true},
    };
    for (const Case& c : cases) {
        TraceLayerInput layer = layer_of(series, 0, 1000);
        layer.style = c.style;
        layer.fill_opacity = c.fill_opacity;
        const LayerMasks masks = rasterise_layer(layer, row, {0, 1000});
        EXPECT_EQ(masks.with_fill, c.fills) << int(c.style) << " " << c.fill_opacity;
    }
    TraceLayerInput invisible = layer_of(series, 0, 1000);
    invisible.style = LineStyle::Invisible;
    TraceRowRaster raster;
    // Unlike the table's invisible case, this layer sets no fill opacity, so neither line nor fill
    // may leave a pixel.
    EXPECT_EQ(painted_pixels(*raster.render({&invisible, 1}, row)), 0u);
    TraceLayerInput full = layer_of(series, 0, 1000);
    full.fill_opacity = 2.0;
    const auto image = raster.render({&full, 1}, row);
    // Column 100 is x = 500, where the curve is 50 + 40 * sin(10), about 28, or row 72. Row 99
    // lies well below it, so its alpha comes from the fill and not from the line.
    EXPECT_EQ(image->rgba[(99 * 200 + 100) * 4 + 3], 255) << "opacity above 1 fills opaque";
}

TEST(TraceRaster, ThinLinesDrawTheVisiblePartOfFarReachingSegments) {
    AlphaMask mask;
    clear_mask(mask, 200, 100);
    // Floats near 1e9 are 64 apart, and walking the segment column by column from its end would
    // take a billion steps before the mask. The line therefore has to be cut to the mask first.
    const std::vector<ScreenPoint> deep_zoom{{-1.0e9f, 50.25f}, {1.0e9f, 50.25f}};
    draw_thin_polyline(mask, deep_zoom, 1.0f);
    for (int x = 0; x < 200; ++x) {
        ASSERT_GT(mask.at(x, 50), 150) << x;
        ASSERT_EQ(mask.columns[x].first, 50) << x;
        // The end is exclusive: a line at 50.25 touches rows 50 and 51, with the larger share in
        // row 50.
        ASSERT_EQ(mask.columns[x].end, 52) << x;
    }
    AlphaMask untouched;
    clear_mask(untouched, 200, 100);
    const std::vector<ScreenPoint> outside{{-50.0f, -50.0f}, {-10.0f, -80.0f}};
    draw_thin_polyline(untouched, outside, 1.0f);
    EXPECT_TRUE(covered_rows(untouched).empty()) << "a segment off the mask touches nothing";
}

// A steep line covers a run of each column it crosses; clearing the mask for the next drawing
// empties exactly those runs.
TEST(TraceRaster, ThinLineSpansHoldAllTheirCoverageAndClearAway) {
    AlphaMask mask;
    clear_mask(mask, 20, 60);
    const std::vector<ScreenPoint> steep{{3.0f, 2.0f}, {7.5f, 55.0f}, {12.0f, 10.0f}};
    draw_thin_polyline(mask, steep, 1.0f);
    std::uint64_t covered = 0;
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 60; ++y) {
            // Coverage outside its column's span would be missed by a clear that empties only the
            // spans, and would show up in the next drawing.
            const RowSpan span = mask.columns[x];
            if (mask.at(x, y) != 0) {
                ++covered;
                ASSERT_TRUE(y >= span.first && y < span.end) << x << "," << y;
            }
        }
    // The two segments climb 53 and 45 rows, 98 together, so more than 100 covered pixels means
    // over one pixel per row on average.
    EXPECT_GT(covered, 100u);
    clear_mask(mask, 20, 60);
    EXPECT_TRUE(std::all_of(mask.alpha.begin(), mask.alpha.end(), [](auto a) { return a == 0; }));
    EXPECT_TRUE(covered_rows(mask).empty());
}

// A flat line is as many device pixels thick as its width: the trace width at the window's
// scale factor, halved for a compact layer.
TEST(TraceRaster, SolidLinesHaveTheirWidthAtEveryScaleFactor) {
    std::vector<test::Sample> samples;
    for (int i = 0; i <= 200; ++i)
        samples.push_back({double(i), 50.3});
    LapSeries series;
    ASSERT_TRUE(series.append_chunk(test::chunk_of(samples)));
    const struct {
        float scale_factor;
        bool compact;
        double width_px;
    } cases[] = {
        {1.0f, false, 1.0}, {1.25f, false, 1.25}, {1.5f, false, 1.5},
        {2.0f, false, 2.0}, {2.0f, true, 1.0},    {3.0f, true, 1.5},
        {3.0f, false, 3.0}, {3.5f, false, 3.5},   {4.0f, false, 4.0},
    };
    for (const auto& c : cases) {
        // Only the row grows with the scale; the layer's ranges stay 200 by 100. At scale 4 the
        // middle column is 400 of 800, which the line reaches only if its range is scaled too.
        const RowGeometry scaled{.width_px = static_cast<int>(200 * c.scale_factor),
                                 .height_px = static_cast<int>(100 * c.scale_factor),
                                 .scale_factor = c.scale_factor};
        TraceLayerInput layer = layer_of(series, 0, 200);
        layer.compact = c.compact;
        TraceRowRaster raster;
        const auto image = raster.render({&layer, 1}, scaled);
        const int column = scaled.width_px / 2;
        double coverage = 0.0;
        // Adding up alpha down one column gives the thickness however the line is split over rows:
        // full coverage of one pixel counts 1, a half-covered edge 0.5.
        for (int y = 0; y < image->height; ++y)
            coverage += image->rgba[(std::size_t(y) * image->width + column) * 4 + 3] / 255.0;
        EXPECT_NEAR(coverage, c.width_px, 0.15)
            << "scale " << c.scale_factor << (c.compact ? " compact" : "");
    }
}

// A wide line drawn in runs joins them like one line: the sharp bend at the last point of a
// run keeps its mitred corner.
TEST(TraceRaster, WideLinesKeepTheirJoinsWhereARunEnds) {
    std::vector<test::Sample> samples;
    for (int i = 0; i <= 126; ++i)  // up 63 px and down again, the apex the 64th point
        samples.push_back({double(i), 20.0 + (63 - std::abs(i - 63))});
    LapSeries series;
    ASSERT_TRUE(series.append_chunk(test::chunk_of(samples)));
    RowGeometry thick = row;
    thick.trace_width = 4.0f;
    TraceLayerInput layer = layer_of(series, 0, 200);
    TraceRowRaster raster;
    // With a width of 4 the half width is 2, so at this right-angled bend a mitre reaches 2 * 1.41
    // = 2.8 px above the apex. A bevel would stop 1.4 px above it, short of the tested pixel.
    const auto image = raster.render({&layer, 1}, thick);
    // The apex lies at (63, 17); the pixel 1.5 px above it lies inside the mitre only.
    EXPECT_GT(image->rgba[(15 * 200 + 63) * 4 + 3], 200);
}

TEST(TraceRaster, PointBudgetFollowsDevicePixels) {
    struct Case {
        float width;
        float scale_factor;
        bool compact;
        std::uint64_t view;
        std::uint64_t window;
    };
    // The cap of 8192 applies before compact halves it: width 9000 gives 8192, or 4096 when
    // compact. The window doubles the view's budget, except where the minimum of 2 holds the
    // compact view up. A NaN width counts as zero.
    const Case cases[] = {
        {0.0f, 2.0f, false, 2, 4},
        {0.0f, 2.0f, true, 2, 2},
        {1.0f, 1.0f, true, 2, 2},
        {960.0f, 2.0f, false, 1920, 3840},
        {960.0f, 2.0f, true, 960, 1920},
        {4100.0f, 1.0f, false, 4100, 8200},
        {9000.0f, 1.0f, false, 8192, 16384},
        {9000.0f, 1.0f, true, 4096, 8192},
        {NAN, 1.0f, false, 2, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(point_budget(c.width, c.scale_factor, c.compact), c.view)
            << c.width << " x " << c.scale_factor << (c.compact ? " compact" : "");
        EXPECT_EQ(window_point_budget(c.width, c.scale_factor, c.compact), c.window)
            << c.width << " x " << c.scale_factor << (c.compact ? " compact" : "");
    }
}

// A plot wider than 4096 device pixels pans through a window twice its width with twice its
// budget, past the view's cap.
TEST(TraceRaster, ThePanningWindowDecimatesWithTwiceTheViewsBudget) {
    const LapSeries series = ramp_series();
    const RowGeometry wide{.width_px = 5000, .height_px = 20, .scale_factor = 1.0f};
    TraceLayerInput layer = layer_of(series, 200, 400);
    layer.x.range_end = 5000;
    const LayerMasks view = rasterise_layer(layer, wide, {200, 400});
    ASSERT_TRUE(view.decimation.chosen_for);
    EXPECT_EQ(view.decimation.chosen_for->budget, 5000u);
    // The window's 400 units at 25 px per unit make the stroke 10000 px wide. Its budget of 10000
    // exceeds the 8192 that would limit a view.
    const LayerMasks window = rasterise_layer(layer, wide, {100, 500, true});
    ASSERT_TRUE(window.decimation.chosen_for);
    EXPECT_EQ(window.decimation.chosen_for->budget, 10000u);
    EXPECT_EQ(window.stroke.width, 10000);
}

// The two buffers a raster takes turns with keep no pixels of earlier frames, whichever rows
// those covered, also while the window still holds the last image.
TEST(TraceRaster, ReusedRowImagesEqualFreshOnes) {
    const LapSeries series = ramp_series();
    TraceRowRaster raster;
    TraceLayerInput layer = layer_of(series, 0, 500);
    std::shared_ptr<const kui::ImageData> held;
    // Each top moves the curve to other rows: 400 squeezes it into the bottom quarter, 60 cuts off
    // its peaks, 1000 leaves it in the lowest tenth. Leftover pixels would therefore lie where the
    // next image is blank.
    for (double top : {100.0, 400.0, 60.0, 1000.0, 100.0}) {
        layer.y.domain_end = top;
        held = raster.render({&layer, 1}, row);
        TraceRowRaster fresh;
        EXPECT_EQ(held->rgba, fresh.render({&layer, 1}, row)->rgba) << top;
    }
    // Compares the pointers, not the pixels: an unchanged layer must return the very image it
    // returned before.
    EXPECT_EQ(raster.render({&layer, 1}, row), held) << "nothing changed: the same image";
}

}  // namespace
}  // namespace kelvanor::desk::traces
