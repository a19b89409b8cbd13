/*
 * Paints one chart into a test window and counts the primitives left in the scene. The view's
 * canvas callback fills in the pixel range from its bounds, then paints the grid, the reference
 * lines and the axis in that order. The test tells the parts apart by colour, stroke and text, so
 * the tag colour must differ from the divider colour.
 */
#include "kelvanor-desk/axis/axis_chart_painting.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"

#include "support/screenshot.hpp"
#include "support/test_app.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kelvanor::desk::axis {
namespace {

const kui::Hsla tag_color{0.3F, 0.8F, 0.5F, 1};

// Builds the chart without a usable pixel range: both ends are 0 until the canvas knows its
// bounds. The scale is inverted so that 0 lands at the bottom of the plot.
AxisChart painted_chart() {
    AxisChart chart;
    chart.scale = {
        .domain_start = 0, .domain_end = 100, .range_start = 0, .range_end = 0, .inverted = true};
    chart.step = 20.0;
    chart.show_grid = ShowAxisGrid::ShowGrid;
    chart.label_placement = LeadingLabels{};
    // The second line's tag would crowd the first's: only its dashed line is drawn.
    return std::move(chart).with_reference_lines({
        {.label = " pit ", .value = 50, .color = tag_color},
        {.label = "", .value = 51, .color = tag_color},
        {.label = "off the axis", .value = 500, .color = tag_color},
    });
}

struct ChartView {
    kui::AnyElement render(kui::Window&, kui::Context<ChartView>&) {
        return kui::into_any(
            kui::div()
                .p(kui::px(20))
                .child(kui::canvas([](kui::Bounds bounds, kui::Window& window, kui::App& app) {
                           // A fresh chart is built on each paint because the bounds are known
                           // only here. The canvas is 200 high for 100 units, so the values 50 and
                           // 51 lie 2 pixels apart, far less than a tag's height.
                           AxisChart chart = painted_chart();
                           chart.scale.range_start = bounds.top();
                           chart.scale.range_end = bounds.bottom();
                           paint_axis_grid(chart, bounds, window);
                           paint_reference_lines(chart, bounds, window);
                           paint_axis_chart({chart}, bounds, bounds, {}, window, app);
                       })
                           .w(kui::px(300))
                           .h(kui::px(200))));
    }
};

TEST(AxisChartPainting, GridLinesReferenceLinesTagsAndLabelsArePainted) {
    kui::TestApp test_app;
    orsolt::ui::init(test_app.app());
    kui::WindowHandle handle = test_app.open_window<ChartView>(
        {340, 240}, [](kui::Window&, auto&) { return ChartView{}; });
    // The canvas callback runs during the draw, so the scene has to be read after it.
    test_app.draw(handle);
    kui::Window& window = test_app.window(handle);

    const kui::Hsla divider = orsolt::ui::design::design_color("divider");
    int grid_lines = 0;
    int tags = 0;
    int dashed_lines = 0;
    std::vector<std::string> texts;
    for (const kui::Primitive& item : window.scene().items()) {
        // Grid lines are quads filled with the divider colour, a tag is the quad with a border in
        // the tag colour, and reference lines are paths with a dashed stroke.
        if (const auto* quad = std::get_if<kui::QuadPrimitive>(&item)) {
            grid_lines += quad->background == divider ? 1 : 0;
            tags += quad->border_color == tag_color ? 1 : 0;
        } else if (const auto* path = std::get_if<kui::PathPrimitive>(&item)) {
            dashed_lines += path->stroke && !path->stroke->dashes.empty() ? 1 : 0;
        } else if (const auto* text = std::get_if<kui::TextPrimitive>(&item)) {
            texts.push_back(text->line.text());
        }
    }
    EXPECT_EQ(grid_lines, 6) << "0 to 100 by 20; labels on grid lines get no tick marks";
    // The lines at 50 and 51 are both drawn even though the second has no tag.
    EXPECT_EQ(dashed_lines, 2) << "the line off the axis is not drawn";
    EXPECT_EQ(tags, 1);
    ASSERT_FALSE(texts.empty());
    // The tag's text joins the value with the trimmed label, and comes before the tick labels in
    // the scene.
    EXPECT_EQ(texts.front(), "50 pit");
    EXPECT_NE(std::ranges::find(texts, "0"), texts.end()) << "zero is labelled first";

    // Measuring needs the window's text system. Adding longer labels must raise the maximum, and
    // an empty list measures 0.
    const float widest = widest_axis_label_width({"5", "100", "-10"}, window, test_app.app());
    EXPECT_GT(widest, widest_axis_label_width({"5"}, window, test_app.app()));
    EXPECT_EQ(widest_axis_label_width({}, window, test_app.app()), 0);

    EXPECT_TRUE(testing::save_screenshot(window, test_app.app(), "axis_chart.png"));
}

}  // namespace
}  // namespace kelvanor::desk::axis
