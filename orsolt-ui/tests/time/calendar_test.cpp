// Calendar cells: selection and range looks, today's border, ids per month grid, month titles
// across the year's end, and a drawn month.

#include "orsolt-ui/time/calendar.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "support/kit_screen.hpp"

#include "ui-framework/test_app.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace orsolt::ui {
namespace {

using namespace std::chrono;

CalendarDate d(int y, unsigned m, unsigned day) {
    return CalendarDate{year(y), month(m), std::chrono::day(day)};
}

struct Host {
    std::optional<kui::Entity<CalendarState>> state;
    std::size_t months = 1;
    kui::AnyElement render(kui::Window&, kui::Context<Host>&) {
        Calendar c = Calendar::make(*state);
        c.months = months;
        return kui::into_any(kui::div().p(kui::px(10)).child(std::move(c)));
    }
};

struct CalendarTest : ::testing::Test {
    kui::TestApp t;
    kui::App& app = t.app();
    kui::Entity<CalendarState> state = app.new_entity_with(CalendarState::showing(d(2026, 10, 14)));
    void SetUp() override { init(app); }
    Calendar calendar() { return Calendar::make(state); }
    void set(std::function<void(CalendarState&)> f) {
        app.update(state, [&](CalendarState& s, kui::Context<CalendarState>&) { f(s); });
    }
    const Theme& theme() { return Theme::global(app); }
};

TEST_F(CalendarTest, RangesMarkTheirEndsAndTheDaysBetween) {
    struct Case {
        const char* name;
        std::optional<CalendarDate> start, end;
        CalendarDate cell;
        std::size_t offset;
        std::optional<kui::Hsla> background;
        std::size_t text_entry;
    };
    const Theme& th = theme();
    kui::Hsla primary = th.fills[theme_entry::primary].color;
    kui::Hsla hover = th.fills[theme_entry::hover].color;
    const Case cases[] = {
        {"start of an open range", d(2026, 10, 5), std::nullopt, d(2026, 10, 5), 0, primary,
         theme_entry::on_primary},
        {"nothing in an open range", d(2026, 10, 5), std::nullopt, d(2026, 10, 6), 0, std::nullopt,
         theme_entry::text},
        {"range end is selected", d(2026, 9, 28), d(2026, 10, 8), d(2026, 10, 8), 0, primary,
         theme_entry::on_primary},
        {"a day inside", d(2026, 9, 28), d(2026, 10, 8), d(2026, 10, 3), 0, hover,
         theme_entry::foreground},
        {"a previous-month day inside", d(2026, 9, 28), d(2026, 10, 8), d(2026, 9, 29), 0,
         hover.opacity(0.5f), theme_entry::foreground},
        {"a previous-month day outside", d(2026, 10, 2), d(2026, 10, 8), d(2026, 9, 29), 0,
         std::nullopt, theme_entry::muted_text},
    };
    for (const Case& c : cases) {
        set([&](CalendarState& s) {
            s.mode = CalendarSelection::range;
            s.date = c.start;
            s.range_end = c.end;
        });
        kui::Div cell = calendar().day_cell(c.cell, c.offset, app);
        EXPECT_EQ(cell.style().background, c.background) << c.name;
        if (c.text_entry != theme_entry::text)
            EXPECT_EQ(cell.style().text.color, th.colors.values[c.text_entry]) << c.name;
        else
            EXPECT_FALSE(cell.style().text.color) << c.name;
    }
}

TEST_F(CalendarTest, TodayHasABorderOnlyWhileNotSelected) {
    kui::Div plain = calendar().day_cell(d(2026, 10, 14), 0, app);
    EXPECT_EQ(plain.style().border_color_value, theme().colors.values[theme_entry::border]);
    set([](CalendarState& s) { s.date = d(2026, 10, 14); });
    kui::Div chosen = calendar().day_cell(d(2026, 10, 14), 0, app);
    EXPECT_FALSE(chosen.style().border_color_value);
}

TEST_F(CalendarTest, CellIdsNameTheDateAndTheMonthGrid) {
    EXPECT_EQ(calendar().day_cell(d(2026, 10, 11), 0, app).element_id(),
              kui::ElementId("2026-10-11_0"));
    EXPECT_EQ(calendar().day_cell(d(2026, 10, 31), 1, app).element_id(),
              kui::ElementId("2026-10-31_1"));
    // Two calendars of two states never share an id.
    auto other = app.new_entity_with(CalendarState::showing(d(2026, 1, 1)));
    EXPECT_NE(calendar().id, Calendar::make(other).id);
    // The last days of October open November's second grid, muted.
    auto weeks = calendar_weeks(2026, 11);
    EXPECT_EQ(weeks.front().front(), d(2026, 11, 1));
    weeks = calendar_weeks(2026, 10);
    EXPECT_EQ(weeks.front().front(), d(2026, 9, 27));
    EXPECT_EQ(weeks.back().back(), d(2026, 10, 31));
    kui::Div late = calendar().day_cell(d(2026, 10, 31), 1, app);
    EXPECT_EQ(late.style().text.color, theme().colors.values[theme_entry::muted_text]);
}

TEST_F(CalendarTest, MonthOffsetsRunPastDecemberIntoTheNextYear) {
    EXPECT_EQ(calendar_shift_month(2026, 12, 1), (std::pair<std::int32_t, unsigned>{2027, 1}));
    EXPECT_EQ(calendar_shift_month(2026, 11, 14), (std::pair<std::int32_t, unsigned>{2028, 1}));
    EXPECT_EQ(calendar_shift_month(2026, 3, 0), (std::pair<std::int32_t, unsigned>{2026, 3}));
}

TEST_F(CalendarTest, PickerCellsShowTheirSelection) {
    EXPECT_EQ(Calendar::picker_cell(7, "2026", true, app).style().background,
              theme().fills[theme_entry::primary].color);
    EXPECT_FALSE(Calendar::picker_cell(8, "2027", false, app).style().background);
    EXPECT_EQ(Calendar::picker_cell(8, "2027", false, app).element_id(), kui::ElementId(8));
}

TEST_F(CalendarTest, ClickingADaySelectsItInTheDrawnMonth) {
    auto handle = t.open_window<Host>({560, 300}, [&](kui::Window&, kui::Context<Host>&) {
        Host h;
        h.state = state;
        h.months = 2;
        return h;
    });
    t.draw(handle);
    // Find the cell of 14 October through the frame's layout: click it and look again.
    kui::Window& w = t.window(handle);
    EXPECT_TRUE(testing::save_screenshot(w, app, "calendar.png"));
    // October 2026 starts on a Thursday: the first row's fourth cell is 30 September.
    float cell = 28;
    float gap = 2;
    kui::Point at{10 + 3 * (cell + gap) + cell / 2, 0};
    for (float y = 40; y < 200 && !app.read(state).date; y += 1) {
        at.y = y;
        t.simulate_mouse_down(handle, at);
        t.simulate_mouse_up(handle, at);
    }
    ASSERT_TRUE(app.read(state).date);
    EXPECT_EQ(*app.read(state).date, d(2026, 9, 30));
    t.draw(handle);
    EXPECT_TRUE(testing::save_screenshot(w, app, "calendar_selected.png"));
    kui::FrameImage after = w.capture_frame(app);
    kui::Rgba px = after.pixel(static_cast<int>(at.x), static_cast<int>(at.y) + 2);
    kui::Rgba primary = kui::to_rgba(theme().fills[theme_entry::primary].color);
    EXPECT_NEAR(px.r, primary.r, 0.03);
    EXPECT_NEAR(px.b, primary.b, 0.03);
}

}  // namespace
}  // namespace orsolt::ui
