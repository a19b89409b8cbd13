// A histogram chart's axes: the value axis under the plot and the count labels beside it, and
// nothing at all without a count in any bucket; the count labels' column, and a bucket's tooltip.

#include "kelvanor-desk/widgets/histogram/histogram_painting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kelvanor-desk-model/traces/axis_chart.hpp"
#include "kelvanor-desk/axis/axis_chart_painting.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk::widgets {
namespace {

struct ChartHost {
    std::shared_ptr<const HistogramData> data;
    std::optional<std::size_t> lap{};
    HistogramPaintStyle style{.show_axes = true, .label_rems = 2.0F};
    kui::AnyElement render(kui::Window&, kui::Context<ChartHost>&) {
        return kui::into_any(kui::div()
                                 .w(kui::px(400))
                                 .h(kui::px(240))
                                 .child(histogram_canvas(data, lap, style).size_full()));
    }
};

struct ChartText {
    std::string text;
    kui::Point origin;
};

// The texts one 400 × 240 px chart draws, left to right, and its plot area.
struct DrawnChart {
    std::vector<ChartText> texts{};
    kui::Bounds plot;
    std::size_t painted = 0;  // the quads and paths the chart put in the scene
};

DrawnChart draw_chart(std::shared_ptr<const HistogramData> data, std::optional<std::size_t> lap,
                      HistogramPaintStyle style) {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    kui::WindowOptions options;
    options.size = {400, 240};
    const kui::WindowHandle handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
        return kui::to_any_view(
            a.new_entity_with(ChartHost{.data = std::move(data), .lap = lap, .style = style}));
    });
    test_app.run_until_parked();
    test_app.draw(handle);
    kui::Window& window = test_app.window(handle);
    DrawnChart drawn{.plot = histogram_plot_area({{0, 0}, {400, 240}}, window.rem_size(),
                                                 style.label_rems, style.show_axes)};
    for (const kui::TextPrimitive* t : window.scene().all<kui::TextPrimitive>())
        drawn.texts.push_back({std::string(t->line.text()), t->origin});
    std::ranges::sort(drawn.texts, {}, [](const ChartText& t) { return t.origin.x; });
    int clips = 0;  // the chart paints inside its own clip
    for (const kui::Primitive& item : window.scene().items()) {
        clips += std::holds_alternative<kui::PushClip>(item) ? 1 : 0;
        clips -= std::holds_alternative<kui::PopClip>(item) ? 1 : 0;
        const bool shape = std::holds_alternative<kui::QuadPrimitive>(item) ||
                           std::holds_alternative<kui::PathPrimitive>(item);
        drawn.painted += clips > 0 && shape ? 1 : 0;
    }
    return drawn;
}

// With counts, the count labels stand in their column left of the plot, beside the value labels.
TEST(HistogramPainting, ACountedChartLabelsBothAxes) {
    auto data = std::make_shared<HistogramData>();
    data->has_shared_bounds = true;
    data->shared_bounds = {.lower = 0.0, .upper = 100.0};
    data->count_scale = {.lower = 0.0, .upper = 10.0, .kind = CountScaleKind::linear};
    const DrawnChart drawn =
        draw_chart(data, std::nullopt, {.show_axes = true, .label_rems = 2.0F});
    const auto beside = std::ranges::count_if(
        drawn.texts, [&](const ChartText& t) { return t.origin.y < drawn.plot.bottom(); });
    EXPECT_GE(beside, 2) << "the count labels";
    EXPECT_GE(std::ssize(drawn.texts) - beside, 2) << "the value labels";
    EXPECT_TRUE(draw_chart(data, std::nullopt, {.show_axes = false}).texts.empty())
        << "axes hidden";
}

// Without a count in any bucket a chart paints nothing, neither bars, means nor axes, in
// either layout.
TEST(HistogramPainting, AChartWithoutCountsPaintsNothing) {
    const auto zeros = std::make_shared<const std::vector<double>>(std::vector<double>(20, 0.0));
    const auto means = std::make_shared<const std::vector<GroupMeanHistogram>>(
        std::vector<GroupMeanHistogram>{{.values = zeros, .colour = kui::rgb(0x3366ff)}});
    auto interleaved = std::make_shared<HistogramData>();
    interleaved->has_shared_bounds = true;
    interleaved->shared_bounds = {.lower = 0.0, .upper = 1.0};
    interleaved->shared_means = means;
    const LapHistogram lap{.lap = 7,
                           .colour = kui::rgb(0xff3300),
                           .values = zeros,
                           .means = means,
                           .bounds = {.lower = 0.0, .upper = 1.0}};
    interleaved->laps.push_back(lap);
    auto per_lap = std::make_shared<HistogramData>(*interleaved);
    per_lap->has_shared_bounds = false;
    struct Case {
        const char* name;
        std::shared_ptr<const HistogramData> data;
        std::optional<std::size_t> lap;
    };
    for (const Case& c :
         {Case{"interleaved", interleaved, std::nullopt}, Case{"one chart per lap", per_lap, 0}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.data->count_scale.kind, CountScaleKind::empty);
        const DrawnChart drawn = draw_chart(c.data, c.lap, {.show_axes = true, .label_rems = 0});
        EXPECT_TRUE(drawn.texts.empty()) << "no axis labels";
        EXPECT_EQ(drawn.painted, 0U) << "no bars, means or axis lines";
    }
}

// The column keeps room for the labels of whichever step the count axis takes: the step follows
// the chart's height, so at every height the labels drawn fit the column measured once.
TEST(HistogramPainting, TheCountColumnHoldsTheLabelsOfEveryStepTheAxisMayTake) {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    auto data = std::make_shared<HistogramData>();
    kui::WindowOptions options;
    options.size = {400, 240};
    const kui::WindowHandle handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
        return kui::to_any_view(a.new_entity_with(ChartHost{.data = data}));
    });
    kui::Window& window = test_app.window(handle);
    const float rem = window.rem_size();
    struct Case {
        const char* name;
        CountScale scale;
        bool time_weighted;
    };
    const std::vector<Case> cases = {
        {"a second and a half", {.lower = 0, .upper = 1.5, .kind = CountScaleKind::linear}, true},
        {"many samples", {.lower = 0, .upper = 1234, .kind = CountScaleKind::linear}, false},
        {"minutes", {.lower = 0, .upper = 87.3, .kind = CountScaleKind::linear}, true},
    };
    for (const Case& c : cases) {
        data->count_scale = c.scale;
        const float column_px =
            histogram_label_rems(*data, true, c.time_weighted, window, app) * rem;
        for (const float height : {30.0F, 60.0F, 120.0F, 240.0F, 480.0F, 960.0F, 1920.0F}) {
            axis::AxisChart counts;
            counts.scale = {.domain_start = c.scale.lower, .domain_end = c.scale.upper};
            counts.step =
                count_axis_step(c.scale.lower, c.scale.upper, height, rem, rem, c.time_weighted);
            // A time axis ends its last label in seconds, as it is painted.
            if (c.time_weighted)
                counts.unit = kui::SharedString("s");
            std::vector<std::string> labels;
            for (const auto& tick : axis::compute_axis_ticks(counts))
                labels.push_back(tick.label);
            const float widest = axis::widest_axis_label_width(labels, window, app);
            EXPECT_LE(widest + 4.0F / 14.0F * rem, column_px + 0.01F)
                << c.name << " at " << height << " px";
        }
    }
    data->count_scale = {};
    EXPECT_EQ(histogram_label_rems(*data, true, false, window, app), 0.0F) << "no counts";
    data->count_scale = cases[0].scale;
    EXPECT_EQ(histogram_label_rems(*data, false, true, window, app), 0.0F) << "no axes";
}

// A chart of `width` px over the bounds -1 to 5.6 g: its last tick short of the plot's end.
struct UnitChartHost {
    std::shared_ptr<const HistogramData> data;
    float width = 0.0F;
    kui::AnyElement render(kui::Window&, kui::Context<UnitChartHost>&) {
        return kui::into_any(
            kui::div()
                .w(kui::px(width))
                .h(kui::px(160))
                .child(histogram_canvas(
                           data, std::nullopt,
                           HistogramPaintStyle{.show_axes = true, .unit = "g", .label_rems = 2.0F})
                           .size_full()));
    }
};

// The value labels, the unit's "g" with them, stay in the band under the plot: never in the
// chart's right padding, where the widget's rounded corner would cut their descenders.
TEST(HistogramPainting, TheValueLabelsStayUnderThePlot) {
    for (const float width : {120.0F, 160.0F, 210.0F, 300.0F, 460.0F}) {
        SCOPED_TRACE(width);
        kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
        kui::App& app = test_app.app();
        orsolt::ui::init(app);
        auto data = std::make_shared<HistogramData>();
        data->has_shared_bounds = true;
        data->shared_bounds = {.lower = -1.0, .upper = 5.6};
        data->count_scale = {.lower = 0.0, .upper = 10.0, .kind = CountScaleKind::linear};
        kui::WindowOptions options;
        options.size = {500, 160};
        const kui::WindowHandle handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            return kui::to_any_view(a.new_entity_with(UnitChartHost{.data = data, .width = width}));
        });
        test_app.run_until_parked();
        test_app.draw(handle);
        kui::Window& window = test_app.window(handle);
        const kui::Bounds plot =
            histogram_plot_area({{0, 0}, {width, 160}}, window.rem_size(), 2.0F, true);
        std::size_t under = 0;
        bool unit = false;
        for (const kui::TextPrimitive* t : window.scene().all<kui::TextPrimitive>()) {
            if (t->origin.y < plot.bottom())
                continue;  // a count label
            ++under;
            unit = unit || t->line.text().ends_with(" g");
            EXPECT_GE(t->origin.y, plot.bottom()) << t->line.text();
            EXPECT_LE(t->origin.y + t->line_height, 160.0F) << t->line.text();
            EXPECT_LE(t->origin.x + t->line.width(), plot.right() + 0.01F)
                << '"' << t->line.text() << "\" passes the plot's right end";
        }
        EXPECT_GE(under, 2U) << "the value axis is labelled";
        if (width >= 300.0F) {
            EXPECT_TRUE(unit) << "with room to spare the unit is shown";
        }
    }
}

// The value axis takes a step whose labels all fit between their ticks, so at any width the
// plain labels drawn are one step apart from the first to the last: none is dropped for crowding
// its neighbours, as a fixed decade step would on a narrow chart. (The last label, with the
// unit, is kept inside the plot's end and may push its neighbour out.)
TEST(HistogramPainting, TheValueAxisStepLeavesRoomForEveryLabel) {
    struct Case {
        double lower;
        double upper;
    };
    std::size_t spaced = 0;  // the charts with three plain labels or more
    for (const Case c : {Case{0.0, 100.0}, Case{-1.0, 5.6}, Case{12.0, 287.0}}) {
        for (const float width : {120.0F, 160.0F, 210.0F, 300.0F, 460.0F}) {
            SCOPED_TRACE(testing::Message() << c.lower << " to " << c.upper << " at " << width);
            kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
            kui::App& app = test_app.app();
            orsolt::ui::init(app);
            auto data = std::make_shared<HistogramData>();
            data->has_shared_bounds = true;
            data->shared_bounds = {.lower = c.lower, .upper = c.upper};
            data->count_scale = {.lower = 0.0, .upper = 10.0, .kind = CountScaleKind::linear};
            kui::WindowOptions options;
            options.size = {500, 160};
            const kui::WindowHandle handle =
                *app.open_window(options, [&](kui::Window&, kui::App& a) {
                    return kui::to_any_view(
                        a.new_entity_with(UnitChartHost{.data = data, .width = width}));
                });
            test_app.run_until_parked();
            test_app.draw(handle);
            kui::Window& window = test_app.window(handle);
            const kui::Bounds plot =
                histogram_plot_area({{0, 0}, {width, 160}}, window.rem_size(), 2.0F, true);
            std::vector<std::pair<float, double>> values;  // by position
            for (const kui::TextPrimitive* t : window.scene().all<kui::TextPrimitive>())
                if (t->origin.y >= plot.bottom() && !t->line.text().ends_with(" g"))
                    values.emplace_back(t->origin.x, std::stod(std::string(t->line.text())));
            std::ranges::sort(values);
            spaced += values.size() >= 3 ? 1 : 0;
            if (values.size() < 2)
                continue;
            const double step = values[1].second - values[0].second;
            EXPECT_GT(step, 0.0);
            for (std::size_t i = 2; i < values.size(); ++i)
                EXPECT_NEAR(values[i].second - values[i - 1].second, step, 1e-9 * step)
                    << "a label is missing after " << values[i - 1].second;
        }
    }
    EXPECT_GE(spaced, 5U) << "enough charts to compare";
}

// A bucket's tooltip is two lines: its range above, its count or time below.
struct TooltipHost {
    kui::AnyView tooltip;
    kui::AnyElement render(kui::Window&, kui::Context<TooltipHost>&) {
        return kui::into_any(kui::div().size_full().child(tooltip));
    }
};

TEST(HistogramPainting, ABucketsTooltipShowsItsRangeAboveItsCount) {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    const BucketTooltip tip{.title = "10.0\u201320.0 km/h", .text = "Count: 12"};
    kui::WindowOptions options;
    options.size = {300, 200};
    const kui::WindowHandle handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
        return kui::to_any_view(a.new_entity_with(TooltipHost{bucket_tooltip(tip)(w, a)}));
    });
    test_app.run_until_parked();
    test_app.draw(handle);
    std::vector<std::pair<float, std::string>> lines;
    for (const kui::TextPrimitive* line : test_app.window(handle).scene().all<kui::TextPrimitive>())
        lines.emplace_back(line->origin.y, std::string(line->line.text()));
    std::ranges::sort(lines);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].second, tip.title);
    EXPECT_EQ(lines[1].second, tip.text);
    EXPECT_LT(lines[0].first, lines[1].first);
}

}  // namespace
}  // namespace kelvanor::desk::widgets
