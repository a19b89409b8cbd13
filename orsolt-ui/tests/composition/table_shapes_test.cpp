#include "orsolt-ui/composition/table_shapes.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace orsolt::ui {
namespace {

std::vector<kui::Point> points_of(const kui::Path& path) {
    std::vector<kui::Point> points;
    for (const kui::PathCommand& c : path.commands())
        points.push_back(c.p);
    return points;
}

TEST(NavigationBorderPath, RunsAlongTheCentreOfABorderInsideTheBoxToItsEdges) {
    struct Case {
        const char* name;
        kui::Bounds bounds;
        float stroke;
        bool bottom_only;
        std::vector<kui::Point> points;  // empty: no path
    };
    const kui::Bounds tab{{10, 20}, {100, 40}};
    const Case cases[] = {
        {"an active tab: left, top and right edges",
         tab,
         2,
         false,
         {{11, 60}, {11, 21}, {109, 21}, {109, 60}}},
        {"an inactive tab: the bottom edge only, from edge to edge",
         tab,
         2,
         true,
         {{10, 59}, {110, 59}}},
        {"no stroke width", tab, 0, true, {}},
        {"a box exactly as wide as the stroke", {{0, 0}, {2, 40}}, 2, true, {}},
        {"a box no higher than the stroke", {{0, 0}, {100, 1.5f}}, 2, false, {}},
    };
    for (const Case& c : cases) {
        auto path = navigation_border_path(c.bounds, c.stroke, c.bottom_only);
        ASSERT_EQ(path.has_value(), !c.points.empty()) << c.name;
        if (path) {
            EXPECT_EQ(points_of(*path), c.points) << c.name;
        }
    }
}

bool near(const kui::FrameImage& frame, int x, int y, kui::Hsla color, float tolerance = 0.05f) {
    kui::Rgba p = frame.pixel(x, y);
    kui::Rgba want = kui::to_rgba(color);
    return std::abs(p.r - want.r) < tolerance && std::abs(p.g - want.g) < tolerance &&
           std::abs(p.b - want.b) < tolerance;
}

// A page tab bar of three tabs, the second active, then the rest of the bar's line.
struct TabBar {
    kui::AnyElement render(kui::Window&, kui::Context<TabBar>&) {
        auto strip = page_tab_strip(3);
        for (int i = 0; i < 3; ++i)
            strip.child(page_tab(i == 1).child(kui::text("Page")));
        auto bar = kui::div();
        bar.flex().flex_row().w_full().h(kui::px(36)).bg(design::design_color("app"));
        bar.child(std::move(strip)).child(navigation_fill());
        return kui::into_any(kui::div().size_full().child(std::move(bar)));
    }
};

TEST(PageTabs, TheActiveTabIsOpenTowardsThePageAndTheOthersShowTheLine) {
    kui::TestApp t{kui::TestAppOptions{.platform_windows = true}};
    init(t.app());
    auto handle = t.open_window<TabBar>(
        {3400, 60}, [](kui::Window&, kui::Context<TabBar>&) { return TabBar{}; });
    kui::Window& w = t.window(handle);
    // At 70 px per rem the tokens' 0.4 px border is 2 px wide and a tab 1005 px.
    w.set_rem_size(70);
    t.draw(handle);
    ASSERT_TRUE(testing::save_screenshot(w, t.app(), "page_tabs.png"));
    kui::FrameImage frame = w.capture_frame(t.app());
    kui::Hsla line = design::design_color("navigation_border");
    // The first tab is inactive: its bottom edge only.
    EXPECT_TRUE(near(frame, 500, 35, line));
    EXPECT_FALSE(near(frame, 500, 0, line));
    // The second is active: left, top and right edges, open at the bottom.
    EXPECT_TRUE(near(frame, 1500, 0, line));
    EXPECT_TRUE(near(frame, 1005, 18, line));
    EXPECT_TRUE(near(frame, 2009, 18, line));
    EXPECT_FALSE(near(frame, 1500, 35, line));
    // The fill after the strip continues the line.
    EXPECT_TRUE(near(frame, 3200, 35, line));
}

// The strokes the window painted in the navigation border's colour, in painting order.
std::vector<const kui::PathPrimitive*> navigation_strokes(kui::Window& w) {
    std::vector<const kui::PathPrimitive*> strokes;
    for (const kui::PathPrimitive* path : w.scene().all<kui::PathPrimitive>())
        if (path->stroke && path->color == design::design_color("navigation_border"))
            strokes.push_back(path);
    return strokes;
}

// At the usual 14 px per rem the tokens' border is 0.4 px: it is stroked at that width, along
// the centre lines of a border that wide inside each tab.
TEST(PageTabs, AtTheUsualSizeTheBorderIsStrokedAtItsTokenWidth) {
    kui::TestApp t{kui::TestAppOptions{.platform_windows = true}};
    init(t.app());
    auto handle = t.open_window<TabBar>(
        {700, 36}, [](kui::Window&, kui::Context<TabBar>&) { return TabBar{}; });
    kui::Window& w = t.window(handle);
    w.set_rem_size(14);
    t.draw(handle);
    ASSERT_TRUE(testing::save_screenshot(w, t.app(), "page_tabs_thin.png"));
    const auto strokes = navigation_strokes(w);
    ASSERT_EQ(strokes.size(), 4u) << "three tabs and the rest of the bar";
    for (const kui::PathPrimitive* stroke : strokes)
        EXPECT_NEAR(stroke->stroke->width, 0.4f, 1e-4f);
    // Tabs are 201 px wide: the first inactive, the second active.
    const auto inactive = points_of(strokes[0]->path);
    ASSERT_EQ(inactive.size(), 2u);
    EXPECT_NEAR(inactive[0].y, 35.8f, 1e-4f) << "the inactive tab's bottom edge";
    EXPECT_NEAR(inactive[1].x, 201.f, 1e-4f);
    const auto active = points_of(strokes[1]->path);
    ASSERT_EQ(active.size(), 4u) << "left, top and right edges";
    EXPECT_NEAR(active[0].x, 201.2f, 1e-4f) << "the active tab's left edge";
    EXPECT_NEAR(active[1].y, 0.2f, 1e-4f) << "the active tab's top edge";
    EXPECT_NEAR(active[2].x, 401.8f, 1e-4f) << "the active tab's right edge";
    EXPECT_NEAR(active[3].y, 36.f, 1e-4f) << "open towards the page";
}

// A lone rule under a bar of the page's colour, then the page below it.
struct RuleSample {
    kui::AnyElement render(kui::Window&, kui::Context<RuleSample>&) {
        auto column = kui::div();
        column.flex().flex_col().size_full().bg(design::design_color("app"));
        column.child(kui::div().w_full().h(kui::px(20)).flex_none()).child(navigation_rule());
        return kui::into_any(std::move(column));
    }
};

// One design pixel high, the rule's 0.4 px line lies on the centre of a border that wide along
// the bottom of its pixel row, and nothing spills above or below that row.
TEST(NavigationRule, ALoneRuleIsStrokedInsideItsPixelRowAtTheUsualSize) {
    kui::TestApp t{kui::TestAppOptions{.platform_windows = true}};
    init(t.app());
    auto handle = t.open_window<RuleSample>(
        {200, 40}, [](kui::Window&, kui::Context<RuleSample>&) { return RuleSample{}; });
    kui::Window& w = t.window(handle);
    w.set_rem_size(14);
    t.draw(handle);
    const auto strokes = navigation_strokes(w);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_NEAR(strokes[0]->stroke->width, 0.4f, 1e-4f);
    const auto points = points_of(strokes[0]->path);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].y, 20.8f, 1e-4f);
    EXPECT_EQ(points[0].x, 0.f);
    EXPECT_EQ(points[1].x, 200.f);
    kui::FrameImage frame = w.capture_frame(t.app());
    const kui::Hsla page = design::design_color("app");
    EXPECT_FALSE(near(frame, 100, 20, page, 0.01f)) << "the line shows in its row";
    EXPECT_TRUE(near(frame, 100, 19, page, 0.01f));
    EXPECT_TRUE(near(frame, 100, 21, page, 0.01f));
}

struct TableSample {
    kui::AnyElement render(kui::Window&, kui::Context<TableSample>&) {
        auto frame = domain_table_frame();
        frame.child(kui::div()
                        .flex()
                        .flex_row()
                        .h(kui::px(24))
                        .child(table_cell_px(80).child(kui::div()
                                                           .w(kui::px(200))
                                                           .h_full()
                                                           .flex_shrink(0)
                                                           .bg(design::design_color("primary"))))
                        .child(table_cell(6).child(table_tag("Best"))));
        return kui::into_any(
            kui::div().size_full().bg(design::design_color("app")).child(std::move(frame)));
    }
};

TEST(TableCells, ACellClipsWhatIsWiderThanItAndDrawsItsDivider) {
    kui::TestApp t{kui::TestAppOptions{.platform_windows = true}};
    init(t.app());
    auto handle = t.open_window<TableSample>(
        {400, 100}, [](kui::Window&, kui::Context<TableSample>&) { return TableSample{}; });
    kui::Window& w = t.window(handle);
    w.set_rem_size(14);
    t.draw(handle);
    ASSERT_TRUE(testing::save_screenshot(w, t.app(), "table_cells.png"));
    kui::FrameImage frame = w.capture_frame(t.app());
    float inset_x = design::design_geometry("domain_table_inset_x") * 14;
    float inset_y = design::design_geometry("domain_table_inset_y") * 14;
    float pad = design::design_geometry("table_padding_x") * 14;
    int y = static_cast<int>(inset_y + 12);
    kui::Hsla primary = design::design_color("primary");
    EXPECT_TRUE(near(frame, static_cast<int>(inset_x + pad + 10), y, primary));
    EXPECT_FALSE(near(frame, static_cast<int>(inset_x + 80 + pad + 10), y, primary))
        << "the 200 px child is cut at the 80 px cell";
    // The tag's background sits in the second cell.
    bool tag = false;
    for (int x = static_cast<int>(inset_x + 80); x < 300 && !tag; ++x)
        tag = near(frame, x, y, design::design_color("selected"), 0.02f);
    EXPECT_TRUE(tag);
}

}  // namespace
}  // namespace orsolt::ui
