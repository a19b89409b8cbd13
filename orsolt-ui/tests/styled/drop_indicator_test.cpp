/*
 * Checks what a drop indicator's styles contain and when a target lights up during a drag. Two
 * tests call the style functions on an empty refinement and compare the result with the theme and
 * the design tokens. The third opens a window on a page with one drag source and two targets,
 * drives the drag with simulated mouse events, then reads the painted quads and the captured
 * pixels. Each test calls init before it reads the theme.
 */
#include "orsolt-ui/styled/drop_indicator.hpp"
#include "support/kit_screen.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace orsolt::ui {
namespace {

// Named only as the type the cell accepts. Nothing here drags one, so the cell must stay unlit.
struct DraggedWidget {
    int widget = 0;
};
struct DraggedRow {
    int row = 0;
};

TEST(DropIndicator, FillsTheZoneAndBordersOnlyTheNamedEdges) {
    kui::TestApp test_app;
    init(test_app.app());
    const Theme& theme = Theme::global(test_app.app());
    // Two fourteenths of a rem, which is 2 px at a 14 px rem. The rem length itself is compared,
    // so this test needs no window.
    const kui::AbsoluteLength two = kui::rems(2.f / 14);
    struct Case {
        DropEdges edges;
        bool top, right, bottom, left;
    };
    const Case cases[] = {
        {DropEdges::none, false, false, false, false},
        {DropEdges::top, true, false, false, false},
        {DropEdges::bottom, false, false, true, false},
        {DropEdges::left, false, false, false, true},
        {DropEdges::right, false, true, false, false},
        {DropEdges::all, true, true, true, true},
    };
    for (const Case& c : cases) {
        kui::StyleRefinement s = drop_indicator_style({}, c.edges, theme);
        // Checks an edge both ways: a named edge holds the expected width, an unnamed one holds no
        // width at all rather than a zero. The second condition keeps an empty optional from being
        // dereferenced, as a failed EXPECT does not stop the test.
        const auto edge = [&](const std::optional<kui::AbsoluteLength>& w, bool on) {
            EXPECT_EQ(w.has_value(), on) << static_cast<int>(c.edges);
            if (w && on) {
                EXPECT_EQ(*w, two);
            }
        };
        // The fill is independent of the edges, so it is expected for DropEdges::none too.
        EXPECT_EQ(s.background, theme_drop_fill(theme));
        edge(s.border_widths.top, c.top);
        edge(s.border_widths.right, c.right);
        edge(s.border_widths.bottom, c.bottom);
        edge(s.border_widths.left, c.left);
        const bool any = c.top || c.right || c.bottom || c.left;
        // The border colour comes only together with a width; with no edge named it stays unset.
        EXPECT_EQ(s.border_color_value.has_value(), any);
        if (any) {
            EXPECT_EQ(s.border_color_value, theme_drop_border(theme));
        }
        // Nothing else is set: the zone's own look stays.
        EXPECT_FALSE(s.text.color.has_value());
        EXPECT_FALSE(s.size_value.width.has_value());
    }
    // The flag picks a single edge: false gives the top, true the bottom.
    EXPECT_EQ(drop_edge_style({}, false, theme).border_widths.top, two);
    EXPECT_FALSE(drop_edge_style({}, false, theme).border_widths.bottom.has_value());
    EXPECT_EQ(drop_edge_style({}, true, theme).border_widths.bottom, two);
}

TEST(DropIndicator, DropFillIsPrimaryAtTheRangeFillOpacity) {
    kui::TestApp test_app;
    init(test_app.app());
    const kui::Hsla primary = design::design_color("primary");
    const float range_fill = std::clamp(design::design_tokens().opacity.at("range_fill"), 0.f, 1.f);
    const kui::Hsla fill = theme_drop_fill(Theme::global(test_app.app()));
    EXPECT_EQ(fill.h, primary.h);
    EXPECT_EQ(fill.l, primary.l);
    // The token scales primary's own alpha instead of replacing it: an alpha of 0.5 with a token
    // of 0.2 would give 0.1.
    EXPECT_FLOAT_EQ(fill.a, primary.a * range_fill);
    EXPECT_EQ(theme_drop_border(Theme::global(test_app.app())), design::design_color("border"));
}

// A dragged row at the left; a widget-row cell that takes only widgets; a page zone that takes
// rows (top edge).
struct DropPage {
    // The test aims the mouse and reads pixels by position, so these sizes are tied to its
    // coordinates. After 10 px of padding the source spans x 10 to 50; each 20 px margin then puts
    // the cell at 70 to 150 and the zone at 170 to 250, both starting at y 10.
    kui::AnyElement render(kui::Window&, kui::Context<DropPage>& cx) {
        kui::App& app = cx.app();
        kui::Div source = kui::div();
        source.id("row").w(kui::px(40)).h(kui::px(40)).bg(kui::rgb(0x333333));
        source.on_drag(DraggedRow{3}, [](const DraggedRow&, kui::Point, kui::Window&, kui::App& a) {
            return kui::to_any_view(a.new_entity_with(Ghost{}));
        });
        kui::Div cell = kui::div();
        cell.id("cell").w(kui::px(80)).h(kui::px(60)).ml(kui::px(20)).bg(cell_color);
        kui::Div zone = kui::div();
        zone.id("zone").w(kui::px(80)).h(kui::px(60)).ml(kui::px(20)).bg(cell_color);
        return kui::into_any(
            kui::div()
                .flex()
                .p(kui::px(10))
                .child(std::move(source))
                .child(drop_indicator<DraggedWidget>(std::move(cell), DropEdges::all, app))
                .child(drop_indicator<DraggedRow>(std::move(zone), DropEdges::top, app)));
    }
    // Has no background, so it paints no fill that could be taken for a lit target.
    struct Ghost {
        kui::AnyElement render(kui::Window&, kui::Context<Ghost>&) {
            return kui::into_any(kui::div().w(kui::px(4)).h(kui::px(4)));
        }
    };
    static inline const kui::Hsla cell_color = kui::rgb(0x101010);
};

// Both targets would light up in the same colour, so the left edge tells them apart: 70 is the
// cell, 170 the zone.
bool painted_fill(const kui::Window& window, kui::Hsla fill, float left) {
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
        if (quad->background == fill && quad->bounds.left() == left)
            return true;
    return false;
}

TEST(DropIndicator, ADraggedRowLightsTheRowZoneButNotTheWidgetCell) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    init(app);
    kui::WindowHandle handle =
        test_app.open_window<DropPage>({300, 90}, [](kui::Window&, auto&) { return DropPage{}; });
    test_app.draw(handle);
    const kui::Hsla fill = theme_drop_fill(Theme::global(app));
    // The press must land on the source, x 10 to 50, for the drag to carry a DraggedRow.
    test_app.simulate_mouse_down(handle, {20, 20});
    test_app.simulate_mouse_move(handle, {30, 30});
    test_app.simulate_mouse_move(handle, {100, 30});  // over the widget cell (70..150)
    kui::Window& window = test_app.window(handle);
    // Without a running drag, the missing fill checked next would prove nothing.
    ASSERT_TRUE(window.has_active_drag());
    EXPECT_FALSE(painted_fill(window, fill, 70)) << "the cell takes only dragged widgets";
    test_app.simulate_mouse_move(handle, {200, 30});  // over the row zone (170..250)
    test_app.draw(handle);
    EXPECT_TRUE(painted_fill(window, fill, 170));

    ASSERT_TRUE(testing::save_screenshot(window, app, "drop_indicator_row.png"));
    kui::FrameImage frame = window.capture_frame(app);
    // The zone's top edge in the drop border over the fill; the cell keeps its own colour.
    kui::Rgba top = frame.pixel(210, 10);
    // The sampled pixel is in the zone's first row, y 10, halfway along its width.
    kui::Rgba border = kui::to_rgba(theme_drop_border(Theme::global(app)));
    EXPECT_NEAR(top.r, border.r, 0.02);
    EXPECT_NEAR(top.g, border.g, 0.02);
    kui::Rgba cell = frame.pixel(110, 50);
    EXPECT_NEAR(cell.r, kui::to_rgba(DropPage::cell_color).r, 0.02);
    test_app.simulate_mouse_up(handle, {200, 30});
}

}  // namespace
}  // namespace orsolt::ui
