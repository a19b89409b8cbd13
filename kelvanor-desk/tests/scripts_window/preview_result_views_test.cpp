// An aggregation's lap lines: the range their bars cover always holds zero, laps without a value
// take no part in it, and each bar grows from the base towards its lap's value.
#include "kelvanor-desk/scripts_window/preview_result_views.hpp"

#include "kelvanor-desk/scripts_window/preview_charts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

PreviewResult laps_of(std::initializer_list<std::optional<double>> values) {
    PreviewResult result;
    result.kind = PreviewResultKind::aggregation;
    for (const auto& value : values)
        result.lap_rows.push_back({.label = "Lap", .lap_time = "01.000", .value = value});
    return result;
}

TEST(PreviewResultViews, TheBarsRangeHoldsZeroAndSkipsLapsWithoutAValue) {
    const double tiny = std::numeric_limits<double>::min();
    const struct {
        const char* name;
        PreviewResult result;
        double lo, span;
        float zero;
    } cases[] = {
        {"all positive", laps_of({2.0, 4.0, std::nullopt}), 0.0, 4.0, 0.0F},
        {"all negative", laps_of({-2.0, -4.0}), -4.0, 4.0, 1.0F},
        {"both sides", laps_of({-1.0, 3.0}), -1.0, 4.0, 0.25F},
        {"a single zero", laps_of({0.0}), 0.0, tiny, 0.0F},
        {"no values", laps_of({std::nullopt, std::nan("")}), 0.0, tiny, 0.0F},
    };
    for (const auto& c : cases) {
        const AggregationRowContext context = aggregation_row_context(c.result);
        EXPECT_EQ(context.value_min, c.lo) << c.name;
        EXPECT_EQ(context.value_span, c.span) << c.name;
        EXPECT_FLOAT_EQ(context.zero_fraction, c.zero) << c.name;
    }
}

TEST(PreviewResultViews, ABarGrowsFromTheBaseTowardsTheValueWithinTheTrack) {
    const AggregationRowContext context{
        .value_min = -1.0, .value_span = 4.0, .zero_fraction = 0.25F};
    const struct {
        double value;
        float left, width;
    } cases[] = {
        {3.0, 0.25F, 0.75F},   // to the right end
        {-1.0, 0.0F, 0.25F},   // to the left edge
        {0.0, 0.25F, 0.0F},    // at the base: the view keeps it one pixel wide
        {10.0, 0.25F, 0.75F},  // past the range: clamped to the end
        {-9.0, 0.0F, 0.25F},
    };
    for (const auto& c : cases) {
        const BarExtent extent = aggregation_bar_extent(c.value, context);
        EXPECT_FLOAT_EQ(extent.left, c.left) << c.value;
        EXPECT_FLOAT_EQ(extent.width, c.width) << c.value;
    }
}

// The event strip places a time within its window, precisely even for large timestamps, clamps
// what lies outside, and stacks everything at the middle when the window is empty.
TEST(PreviewResultViews, TheTimelinePlacesTimesWithinItsWindow) {
    const struct {
        double time, start, end;
        float fraction;
    } cases[] = {
        {5.0, 0.0, 10.0, 0.5F},
        {-3.0, 0.0, 10.0, 0.0F},  // an end before the window: the left edge
        {12.0, 0.0, 10.0, 1.0F},
        {1e12 + 2.5, 1e12, 1e12 + 10.0, 0.25F},
        {7.0, 4.0, 4.0, 0.5F},  // an empty window
        {7.0, 9.0, 4.0, 0.5F},  // a reversed one
    };
    for (const auto& c : cases)
        EXPECT_NEAR(preview_timeline_fraction(c.time, c.start, c.end), c.fraction, 1e-4)
            << c.time << " in " << c.start << ".." << c.end;
}

// Events on a 100 px strip over 10..20 s with 2 px marks: a span runs from the start, at least a
// mark wide even when the end lies before the start; an empty window puts every event mid-strip.
TEST(PreviewResultViews, TheStripPlacesSpansFromTheStartAndMarksAroundIt) {
    const auto event = [](double at, std::optional<double> to) {
        PreviewEventRow row;
        row.timestamp = at;
        row.has_end = to.has_value();
        row.end = to.value_or(0);
        return row;
    };
    const struct {
        const char* name;
        PreviewEventRow event;
        double start, end;
        float span_left, span_width;  // span_width 0: no span
        float mark_left;
    } cases[] = {
        {"a point event", event(15, std::nullopt), 10, 20, 0, 0, 49},
        {"a span", event(12, 17), 10, 20, 20, 50, 19},
        {"a span shorter than a mark", event(12, 12.1), 10, 20, 20, 2, 19},
        {"an end before the start", event(17, 12), 10, 20, 70, 2, 69},
        {"a start before the window sits at its left edge", event(5, std::nullopt), 10, 20, 0, 0,
         -1},
        {"an empty window puts it mid-strip", event(3, 8), 10, 10, 50, 2, 49},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PreviewStripPlace place = preview_strip_place(c.event, c.start, c.end, 0, 100, 2);
        EXPECT_NEAR(place.mark.first, c.mark_left, 1e-3);
        EXPECT_NEAR(place.mark.second, 3, 1e-3);
        ASSERT_EQ(place.span.has_value(), c.span_width > 0);
        if (place.span) {
            EXPECT_NEAR(place.span->first, c.span_left, 1e-3);
            EXPECT_NEAR(place.span->second, c.span_width, 1e-3);
        }
    }
}

// A script's values come in the canonical unit of its declared unit's kind: the labels show them
// in the declared unit.
TEST(PreviewResultViews, AxisLabelsShowTheValueInTheDeclaredUnitWhenThereIsOne) {
    EXPECT_EQ(preview_value_label(20.0, "km/h"), "72.0 km/h");
    EXPECT_EQ(preview_value_label(0.25, "%"), "25.0 %");
    EXPECT_EQ(preview_value_label(120.0, "m"), "120 m");
    EXPECT_EQ(preview_value_label(3.0, "laps per tyre"), "3.00 laps per tyre");
    EXPECT_EQ(preview_value_label(12.5, ""), "12.5");
    EXPECT_EQ(preview_seconds_label(0.0), "0 s");
}

// The curve runs an inset below the chart's top over its height less two insets; a chart lower
// than the two insets keeps its three grid lines together at the inset, with no data area.
TEST(PreviewResultViews, TheChartAreaIsInsetAndEmptyWhenTheChartIsTooLow) {
    const struct {
        float y, height, inset;
        float top, area;
    } cases[] = {
        {10.0F, 100.0F, 8.0F, 18.0F, 84.0F},
        {10.0F, 16.0F, 8.0F, 18.0F, 0.0F},  // exactly two insets
        {10.0F, 6.0F, 8.0F, 18.0F, 0.0F},   // lower: the lines stay at the inset
        {0.0F, 40.0F, 0.0F, 0.0F, 40.0F},
    };
    for (const auto& c : cases) {
        const PreviewChartArea area =
            preview_chart_area(kui::Bounds{{0.0F, c.y}, {200.0F, c.height}}, c.inset);
        EXPECT_FLOAT_EQ(area.top, c.top) << c.height;
        EXPECT_FLOAT_EQ(area.height, c.area) << c.height;
    }
}

struct CurveView {
    std::shared_ptr<const PreviewResult> result;
    kui::AnyElement render(kui::Window&, kui::Context<CurveView>&) {
        // Placed off the pixel grid, as a chart below other content often is.
        auto view = kui::div();
        view.w_full().pt(kui::px(3.3F)).child(render_preview_curve(result));
        return kui::into_any(std::move(view));
    }
};

struct ResultView {
    std::shared_ptr<const PreviewResult> result;
    kui::AnyElement render(kui::Window&, kui::Context<ResultView>&) {
        return render_preview_result(result);
    }
};

// A curve result without a curve shows nothing for it: its summary starts at the top, with no
// gap left for an empty chart.
TEST(PreviewResultViews, ACurveResultWithoutACurveStartsWithItsSummary) {
    auto result = std::make_shared<PreviewResult>();
    result->summary = {{"Points", "0"}};
    kui::TestApp test_app;
    const kui::WindowHandle handle = test_app.open_window<ResultView>(
        {400, 300}, [&](kui::Window&, kui::Context<ResultView>&) { return ResultView{result}; });
    test_app.draw(handle);
    const auto texts = test_app.window(handle).scene().all<kui::TextPrimitive>();
    const auto points = std::ranges::find_if(
        texts, [](const kui::TextPrimitive* t) { return t->line.text() == "Points"; });
    ASSERT_NE(points, texts.end());
    const float field_gap_px = orsolt::ui::design::design_geometry("field_gap") * 14;
    EXPECT_LT((*points)->origin.y, field_gap_px) << "only the line's own leading is above it";
}

// The chart's three grid lines fall on whole device pixels at any scale, so that none is drawn
// blurred across two rows of pixels.
TEST(PreviewResultViews, TheChartsGridLinesAreDrawnOnWholeDevicePixels) {
    auto result = std::make_shared<PreviewResult>();
    result->curve = PreviewCurve{.segments = {{{0.0F, 0.0F}, {1.0F, 1.0F}}},
                                 .time_start = 0.0,
                                 .time_end = 1.0,
                                 .value_min = 0.0,
                                 .value_max = 1.0,
                                 .shown_points = 2,
                                 .total_points = 2};
    for (const float scale : {1.0F, 1.5F, 2.0F}) {
        SCOPED_TRACE(scale);
        kui::TestApp test_app;
        const kui::WindowHandle handle = test_app.open_window<CurveView>(
            {400, 300}, [&](kui::Window&, kui::Context<CurveView>&) { return CurveView{result}; });
        test_app.window(handle).set_scale_factor(scale);
        test_app.draw(handle);
        const kui::Hsla grid = orsolt::ui::design::visualization_tokens().minor_grid;
        int lines = 0;
        for (const kui::QuadPrimitive* quad :
             test_app.window(handle).scene().all<kui::QuadPrimitive>()) {
            if (!(quad->background == grid))
                continue;
            ++lines;
            const float top = quad->bounds.origin.y * scale;
            const float bottom = (quad->bounds.origin.y + quad->bounds.size.height) * scale;
            EXPECT_NEAR(top, std::round(top), 1e-3F);
            EXPECT_NEAR(bottom, std::round(bottom), 1e-3F);
            EXPECT_GE(std::round(bottom - top), 1.0F);
        }
        EXPECT_EQ(lines, 3);
    }
}

}  // namespace
}  // namespace kelvanor::desk
