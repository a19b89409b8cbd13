/*
 * Checks what the list draws and how its drawn rows answer the mouse: row storage, scrolling,
 * clicks, colours and accessibility nodes. Each test builds a ListWindow, acts on it through keys,
 * mouse events or entity updates, and then reads the list state or a captured frame. Changes show
 * up in the state's options, scroll offset and right-click mark only after a draw, so most steps
 * are followed by one. Mouse and pixel positions are worked out from the measured row height
 * instead of fixed numbers.
 */
#include "list_fixture.hpp"
#include "support/kit_screen.hpp"

#include "orsolt-ui/design/design_color.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace orsolt::ui::testing {
namespace {

// Zero at the top and negative once scrolled down, as the content moves up past the box.
float offset_y(ListWindow& w) {
    return w.state().scroll_handle.base.offset().y;
}

// The rows of a range come one per entry: a range in view, up to 64 rows, inside the vector
// itself, so drawing the list allocates no vector storage for them; a longer one on the heap.
TEST(ListRender, TheRowsOfARangeAreKeptInlineUpToSixtyFour) {
    ListWindow w(numbered(100));
    struct Case {
        std::size_t first, last;
        bool kept_inline;
    };
    // The ranges are half open. 10..74 holds exactly 64 rows and is still inline although its last
    // index is above 64, so the count decides and not the index; 0..65 is one row too many, and
    // 5..5 is empty.
    for (const Case c : {Case{0, 8, true}, Case{10, 74, true}, Case{0, 65, false},
                         Case{0, 100, false}, Case{5, 5, true}}) {
        w.app.update(*w.list, [&](TextList& s, TextList::Cx& cx) {
            const ElementRows rows = s.build_rows(c.first, c.last, s.rows_cache, w.window(), cx);
            EXPECT_EQ(rows.size(), c.last - c.first) << c.first << ".." << c.last;
            EXPECT_EQ(rows.is_inline(), c.kept_inline) << c.first << ".." << c.last;
        });
    }
}

TEST(ListRender, PaddingAndMaximumHeightGoToTheRowsNotTheOuterBox) {
    ListWindow w(numbered(3));
    w.app.update(*w.host, [](ListHost& h, kui::Context<ListHost>&) {
        // These are set on the element, but the test looks for them in the options of the list
        // state, where the rows take them from.
        h.configure = [](List<TextListDelegate>& l) { l.pt(kui::px(6)).max_h(kui::px(90)); };
    });
    // The new style reaches the state only when the host renders again, so the window is marked
    // for refresh before it is drawn.
    w.app.refresh_windows();
    w.draw();
    const ListOptions& o = w.state().options;
    ASSERT_TRUE(o.paddings.top);
    EXPECT_EQ(o.paddings.top->absolute.value, 6);
    // A side that was not set stays empty rather than becoming zero.
    EXPECT_FALSE(o.paddings.left);
    ASSERT_TRUE(o.max_height);
    EXPECT_EQ(o.max_height->definite.absolute.value, 90);
}

TEST(ListRender, TheSelectedRowIsScrolledIntoViewAndTheRequestIsUsedOnce) {
    ListWindow w(numbered(100));
    EXPECT_EQ(offset_y(w), 0);
    // Up from nothing selects the last row: 100 rows of 28 px in a 200 px box.
    w.key("up");
    w.draw();
    // Entry 0 of the row sizes is the place of the section header, so entry 1 is the first real
    // row.
    float row_height = (*w.state().rows_cache.row_sizes)[1].height;
    ASSERT_GT(row_height, 0);
    // With rows of 28 px this is -(2800 - 200) = -2600, the furthest the content can scroll.
    EXPECT_FLOAT_EQ(offset_y(w), -(100 * row_height - 200));
    // The draw uses up the request. Were it kept, each later frame would pull the list back to
    // this row.
    EXPECT_FALSE(w.state().deferred_scroll_to_index);
    // Down wraps to the first row and scrolls back to the top.
    w.key("down");
    w.draw();
    EXPECT_FLOAT_EQ(offset_y(w), 0);
    // Rows already in view do not scroll.
    w.key("down");
    w.draw();
    EXPECT_FLOAT_EQ(offset_y(w), 0);
}

TEST(ListRender, ClickingARowConfirmsItAndARightClickMarksIt) {
    ListWindow w(numbered(5));
    std::optional<IndexPath> confirmed;
    w.app.update(*w.list, [&](TextList& s, TextList::Cx&) {
        // The callback writes to a local variable by reference, so it must not be called after
        // this test's scope ends.
        s.delegate.on_confirm = [&](IndexPath ix, bool) { confirmed = ix; };
    });
    float row_height = (*w.state().rows_cache.row_sizes)[1].height;
    // Two and a half row heights down is the middle of the third row, which has index 2. This
    // holds because the list has no search row above its rows.
    kui::Point third{40, row_height * 2.5f};
    w.test_app.simulate_mouse_down(w.handle, third);
    w.test_app.simulate_mouse_up(w.handle, third);
    EXPECT_EQ(confirmed, (IndexPath{0, 2, 0}));
    EXPECT_EQ(w.selected(), (IndexPath{0, 2, 0}));
    ASSERT_FALSE(w.events.empty());
    // The click also sets the selection, so the confirm is looked for as the last event, not the
    // only one.
    EXPECT_EQ(std::get<ListConfirmed>(w.events.back()).index, (IndexPath{0, 2, 0}));

    // Half a row height down is the middle of the first row. A right press there marks the row and
    // is kept apart from the selection made above.
    kui::MouseDownEvent right{kui::MouseButton::right, {40, row_height * 0.5f}, {}, 1};
    w.window().dispatch_mouse_down(right);
    w.draw();
    EXPECT_EQ(w.state().right_clicked_index, (IndexPath{0, 0, 0}));
    // A press outside the list takes the mark away.
    w.window().dispatch_mouse_down({kui::MouseButton::left, {300, 230}, {}, 1});
    // The press at 300,230 is inside the 320 by 240 window but beyond the list's 240 by 200 box.
    // The mark is read after a draw, as for the right press.
    w.draw();
    EXPECT_EQ(w.state().right_clicked_index, std::nullopt);
}

TEST(ListRender, RowsOfAListThatIsNotSelectableIgnoreClicksAndRightClicks) {
    // Each case gives what a left click on the third row and then a right click on the first
    // should leave behind.
    struct Case {
        const char* name;
        bool selectable;
        std::optional<IndexPath> selected_after_click;
        bool confirmed;
        std::optional<IndexPath> right_clicked;
    };
    const Case cases[] = {
        {"a selectable list selects, confirms and marks", true, IndexPath{0, 2, 0}, true,
         IndexPath{0, 0, 0}},
        {"a list that is not selectable does none of it", false, std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new window for each case, so no selection, mark or event carries over from the one
        // before.
        ListWindow w(numbered(5), /*searchable=*/false, c.selectable);
        bool confirmed = false;
        w.app.update(*w.list, [&](TextList& s, TextList::Cx&) {
            s.delegate.on_confirm = [&](IndexPath, bool) { confirmed = true; };
        });
        float row_height = (*w.state().rows_cache.row_sizes)[1].height;
        kui::Point third{40, row_height * 2.5f};
        w.test_app.simulate_mouse_down(w.handle, third);
        w.test_app.simulate_mouse_up(w.handle, third);
        EXPECT_EQ(w.selected(), c.selected_after_click) << c.name;
        EXPECT_EQ(confirmed, c.confirmed) << c.name;
        // A click on a selectable list has to emit something, and one on a list that is not
        // selectable has to emit nothing at all.
        EXPECT_EQ(w.events.empty(), !c.confirmed) << c.name;
        w.window().dispatch_mouse_down({kui::MouseButton::right, {40, row_height * 0.5f}, {}, 1});
        w.draw();
        EXPECT_EQ(w.state().right_clicked_index, c.right_clicked) << c.name;
    }
}

// Allows 0.03 on each channel, just under 8 steps of 255, so small rounding in the drawn colour
// does not fail the test.
void expect_near_color(const kui::FrameImage& frame, int x, int y, const char* token) {
    kui::Rgba got = frame.pixel(x, y);
    kui::Rgba want = kui::to_rgba(design::design_color(token));
    EXPECT_NEAR(got.r, want.r, 0.03) << token << " at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, 0.03) << token << " at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, 0.03) << token << " at " << x << "," << y;
}

TEST(ListRender, ScreenshotShowsTheSearchRowAndTheSelectedRow) {
    // The search row sits above the rows here, so its height has to be found before any row can be
    // sampled.
    ListWindow w({"Speed", "Throttle", "Brake", "Steering", "Gear"}, true);
    w.key("down");
    w.key("down");
    w.draw();
    ASSERT_TRUE(testing::save_screenshot(w.window(), w.app, "list_selected_row.png"));
    kui::FrameImage frame = w.window().capture_frame(w.app);
    float query_height = 0;
    // Walks down one column and stops at the first pixel in the border colour. A border at y = 35
    // would give a height of 36, the first line below it.
    for (int y = 0; y < 80; ++y) {
        // The query row's bottom border in the "border" colour.
        kui::Rgba px = frame.pixel(120, y);
        kui::Rgba border = kui::to_rgba(design::design_color("border"));
        if (std::abs(px.r - border.r) < 0.02 && std::abs(px.g - border.g) < 0.02) {
            query_height = static_cast<float>(y + 1);
            break;
        }
    }
    // Without this stop a missing border would leave the height at 0 and the samples below would
    // land in the wrong rows.
    ASSERT_GT(query_height, 0) << "no query row border found";
    float row_height = (*w.state().rows_cache.row_sizes)[1].height;
    // The second row is selected; the first is not.
    expect_near_color(frame, 200, static_cast<int>(query_height + row_height * 1.5f), "selected");
    // Pressing down twice selected row index 1, whose middle is 1.5 row heights below the search
    // row; this samples row 0 at 0.5. Its colour must differ from the selected one, or the check
    // above would pass with every row painted alike.
    kui::Rgba first = frame.pixel(200, static_cast<int>(query_height + row_height * 0.5f));
    kui::Rgba selected = kui::to_rgba(design::design_color("selected"));
    EXPECT_GT(std::abs(first.r - selected.r) + std::abs(first.g - selected.g) +
                  std::abs(first.b - selected.b),
              0.02);
}

TEST(ListRender, AnEmptyListShowsTheEmptyView) {
    ListWindow w({});
    EXPECT_EQ(w.state().rows_cache.total_items, 0u);
    // Not even a header or footer entry is left when there are no items.
    EXPECT_TRUE(w.state().rows_cache.rows->empty());
    kui::FrameImage frame = w.window().capture_frame(w.app);
    (void)frame;
    // The empty view's text is drawn in the "muted" colour somewhere in its first line.
    bool muted_text = false;
    kui::Rgba muted = kui::to_rgba(design::design_color("muted"));
    // Scans the top left 120 by 30 pixels and leaves both loops at the first match, as the exact
    // place of a glyph is not known. The tolerance of 0.08 is wider than for flat areas because
    // glyph edges blend with the background.
    for (int x = 0; x < 120 && !muted_text; ++x)
        for (int y = 0; y < 30 && !muted_text; ++y) {
            kui::Rgba p = frame.pixel(x, y);
            muted_text =
                std::abs(p.r - muted.r) < 0.08 && std::abs(p.g - muted.g) < 0.08 && p.a > 0.5;
        }
    EXPECT_TRUE(muted_text);
}

TEST(ListRender, RowsTellTheirPlaceAmongAllRowsAndWhetherTheyAreSelected) {
    ListWindow w(numbered(40));
    w.key("down");
    w.key("down");
    w.draw();
    std::vector<std::pair<int, bool>> rows;  // position in set, selected
    // Nodes exist just for the rows drawn, while the size each one reports is that of the full
    // list, 40.
    for (const kui::Window::AccessNode& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::list_item) {
            EXPECT_EQ(node.info.size_of_set, 40);
            // A missing position becomes 0, which can match no expected place since places count
            // from one.
            rows.emplace_back(node.info.position_in_set.value_or(0), node.info.state.selected);
        }
    ASSERT_GE(rows.size(), 3u) << "only the rows in view are drawn, but some are";
    EXPECT_EQ(rows[0], (std::pair<int, bool>{1, false})) << "counted from one";
    // Two presses of down selected row index 1, which is place 2.
    EXPECT_EQ(rows[1], (std::pair<int, bool>{2, true}));
    EXPECT_EQ(rows[2], (std::pair<int, bool>{3, false}));
}

}  // namespace
}  // namespace orsolt::ui::testing
