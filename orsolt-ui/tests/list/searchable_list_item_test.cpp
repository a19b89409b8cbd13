/*
 * Draws list rows in a test window and checks them by what reaches the screen: the check glyphs in
 * the scene, sampled pixel colours and the cursor. Flags go into a RowsWindow, which sets up the
 * kit, opens a view that builds one row element per set of flags, fixes the rem size and draws.
 * The tests then inspect the scene, or move the pointer over a row and compare a pixel there with
 * a design colour.
 */
#include "orsolt-ui/list/searchable_list_item.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace orsolt::ui {
namespace {

struct RowFlags {
    bool selected = false;
    bool checked = false;
    bool disabled = false;
    bool check_icon = true;
};

// Four rows of 240 px, one above the other, each built from its flags.
struct Rows {
    std::vector<RowFlags> rows;
    kui::AnyElement render(kui::Window&, kui::Context<Rows>&) {
        auto column = kui::div();
        // A row that paints no background lets this colour through, which is how the hover test
        // recognises the disabled row.
        column.flex().flex_col().w(kui::px(240)).bg(design::design_color("app"));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The index is part of the id, so rows with the same text stay distinct elements.
            SearchableListItemElement row(kui::ElementId(kui::SharedString("row"), i));
            row.selected(rows[i].selected).checked(rows[i].checked).disabled(rows[i].disabled);
            // Called just to take the icon away; other rows keep the default icon, whose path the
            // glyph test expects.
            if (!rows[i].check_icon)
                row.check_icon(std::nullopt);
            column.child(std::move(row.child(kui::text("Throttle"))));
        }
        return kui::into_any(std::move(column));
    }
};

struct RowsWindow {
    kui::TestApp t{kui::TestAppOptions{.platform_windows = true}};
    kui::WindowHandle handle;
    explicit RowsWindow(std::vector<RowFlags> rows) {
        init(t.app());
        handle = t.open_window<Rows>({300, 200},
                                     [&](kui::Window&, kui::Context<Rows>&) { return Rows{rows}; });
        // Set before the draw because the expected sizes multiply design geometry by 14; with
        // another rem size the rows and glyphs would not be where the tests look.
        t.window(handle).set_rem_size(14);
        t.draw(handle);
    }
    kui::Window& window() { return t.window(handle); }
    float row_height() { return design::design_geometry("menu_row") * 14; }
    // Alpha is ignored and the coordinates are cut to whole pixels. A tolerance of 0.02 per
    // channel is about 5 steps of 255, so tokens closer than that in all three channels cannot be
    // told apart.
    bool shows(float x, float y, const char* token) {
        kui::Rgba p =
            window().capture_frame(t.app()).pixel(static_cast<int>(x), static_cast<int>(y));
        kui::Rgba want = kui::to_rgba(design::design_color(token));
        return std::abs(p.r - want.r) < 0.02 && std::abs(p.g - want.g) < 0.02 &&
               std::abs(p.b - want.b) < 0.02;
    }
};

TEST(SearchableListItem, OnlyCheckedRowsDrawTheMarkButAllKeepItsPlace) {
    RowsWindow w({{.checked = true}, {}, {.check_icon = false}});
    auto glyphs = w.window().scene().all<kui::SvgPrimitive>();
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0]->path, IconName::path(list_item_check_icon));
    float glyph = design::design_geometry("compact_glyph") * 14;
    EXPECT_FLOAT_EQ(glyphs[0]->bounds.size.width, glyph);
    float padding = design::design_geometry("menu_padding_x") * 14;
    // The edge is counted from the 240 px column, not from the 300 px window.
    EXPECT_FLOAT_EQ(glyphs[0]->bounds.right(), 240 - padding) << "at the far end";
}

TEST(SearchableListItem, StatesDecideBackgroundHoverAndCursor) {
    RowsWindow w(
        {{}, {.selected = true}, {.disabled = true}, {.selected = true, .disabled = true}});
    float h = w.row_height();
    // The middle of a row, counted from 0: if h were 28, mid(1) would be 28 + 14 = 42.
    auto mid = [&](int row) { return h * static_cast<float>(row) + h / 2; };
    EXPECT_TRUE(w.shows(120, mid(1), "selected"));
    // Row 3 is both selected and disabled, and the selected background still shows.
    EXPECT_TRUE(w.shows(120, mid(3), "selected"));
    // A plain row lights up under the pointer, a disabled one does not; a selected one keeps
    // its background.
    w.t.simulate_mouse_move(w.handle, {120, mid(0)});
    EXPECT_TRUE(w.shows(120, mid(0), "hover"));
    w.t.simulate_mouse_move(w.handle, {120, mid(2)});
    EXPECT_TRUE(w.shows(120, mid(2), "app"));
    // Read while the pointer is still over the disabled row, before the next move.
    EXPECT_EQ(w.window().cursor_style(), kui::CursorStyle::not_allowed);
    w.t.simulate_mouse_move(w.handle, {120, mid(1)});
    EXPECT_TRUE(w.shows(120, mid(1), "selected"));
    ASSERT_TRUE(testing::save_screenshot(w.window(), w.t.app(), "list_item_rows.png"));
}

}  // namespace
}  // namespace orsolt::ui
