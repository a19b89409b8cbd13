// The month picker's cells and the matching of plain text items.

#include "orsolt-ui/time/calendar_month_cells.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/input/text_case.hpp"
#include "orsolt-ui/time/calendar.hpp"
#include "orsolt-ui/time/calendar_year_cells.hpp"

#include "support/test_app.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

TEST(CalendarMonthCells, OneCellPerLabelWithOnlyTheSelectedMonthSelected) {
    kui::TestApp t;
    init(t.app());
    std::vector<kui::SharedString> labels;
    for (int m = 1; m <= 12; ++m)
        labels.push_back(kui::SharedString("M" + std::to_string(m)));
    // The state is null because these cells are only inspected, not drawn or clicked.
    std::vector<kui::Div> cells = calendar_month_cells(labels, 0, 1, nullptr, t.app());
    ASSERT_EQ(cells.size(), 12u);
    // A selected cell carries its own fill; the others only a hover look.
    EXPECT_TRUE(cells[0].style().background.has_value());
    for (std::size_t i = 1; i < cells.size(); ++i)
        EXPECT_FALSE(cells[i].style().background.has_value()) << i;
    // The expected width is built with the same style call, so the test does not depend on how a
    // relative length is stored. At 0.3 of the row, three cells take 0.9 and a fourth would not
    // fit.
    EXPECT_EQ(cells[3].style().size_value.width,
              kui::StyleRefinement().w(kui::relative(0.3f)).size_value.width);
}

struct YearPicker {
    std::vector<kui::Div> cells;
    kui::AnyElement render(kui::Window&, kui::Context<YearPicker>&) {
        auto grid = kui::div();
        grid.flex().flex_row().flex_wrap().w(kui::px(500));
        for (auto& cell : cells)
            grid.child(std::move(cell));
        // The cells were moved into the grid, so they serve one frame only. A later render finds
        // the list empty and draws an empty grid.
        cells.clear();
        return kui::into_any(std::move(grid));
    }
};

TEST(CalendarYearCells, FiveToARowWithTheCurrentYearSelectedAndAClickShowingItsYear) {
    kui::TestApp t;
    init(t.app());
    auto state = t.app().new_entity<CalendarState>([](kui::Context<CalendarState>&) {
        CalendarState s = CalendarState::showing(
            CalendarDay{std::chrono::year(2026), std::chrono::month(5), std::chrono::day(1)});
        // Starting in year mode makes the switch back to the days visible after the click.
        s.view_mode = CalendarViewMode::year;
        return s;
    });
    std::vector<std::int32_t> years;
    for (std::int32_t y = 2020; y < 2032; ++y)
        years.push_back(y);
    std::vector<kui::Div> cells = calendar_year_cells(years, 2026, 100, state, t.app());
    ASSERT_EQ(cells.size(), 12u);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].style().background.has_value(), years[i] == 2026) << years[i];
        EXPECT_EQ(cells[i].style().size_value.width,
                  kui::StyleRefinement().w(kui::relative(0.2f)).size_value.width);
    }
    // The third cell of the second row (100 px each in a 500 px row) is 2027.
    auto handle = t.open_window<YearPicker>(
        {500, 300},
        [&](kui::Window&, kui::Context<YearPicker>&) { return YearPicker{std::move(cells)}; });
    t.draw(handle);
    kui::Window& window = t.window(handle);
    // The cell height follows the window's rem size, so it is worked out from the window instead
    // of being written as a fixed number.
    const float cell_height = window.rem_size() * design::design_geometry("calendar_cell");
    // x 250 lies in the third column, 200 to 300, and 1.5 cell heights is the middle of the second
    // row. That is index 5 + 2 = 7, and 2020 + 7 = 2027, a year other than the selected 2026.
    // Press and release at the same point make the click.
    window.dispatch_mouse_down({kui::MouseButton::left, {250, cell_height * 1.5f}, {}, 1});
    window.dispatch_mouse_up({kui::MouseButton::left, {250, cell_height * 1.5f}, {}, 1});
    t.run_until_parked();
    EXPECT_EQ(t.app().read(state).current_year, 2027);
    EXPECT_EQ(t.app().read(state).view_mode, CalendarViewMode::day) << "back to the days";
}

TEST(TextCase, ALoweredNeedleIsFoundWhateverTheCaseOfTheText) {
    struct Case {
        const char* item;
        const char* query;
        bool matches;
    };
    // The query is not trimmed: "lap " needs a space that "Best lap" does not have after its last
    // word. An empty query matches, even against an empty text. The accented and Cyrillic rows
    // show that case is folded beyond ASCII.
    const Case cases[] = {
        {"Best lap", "LAP", true},
        {"Best lap", "lap ", false},
        {"", "", true},
        {"anything", "", true},
        {"\xC3\x89mile", "\xC3\xA9mi", true},                    // É against é
        {"\xD0\x9A\xD1\x80\xD1\x83\xD0\xB3", "\xD0\xBA", true},  // Круг against к
        {"Sector", "sectors", false},
    };
    // Only the query is lowered by the caller; `contains_lowered` takes the item as written and
    // deals with its case itself.
    for (const Case& c : cases)
        EXPECT_EQ(contains_lowered(c.item, lower_text(c.query)), c.matches)
            << c.item << " / " << c.query;
}

}  // namespace
}  // namespace orsolt::ui
