// The calendar: the day-click rule and what it shows, paging through months and years, the
// month and year grids, the day cells' looks and ids, and a drawn calendar driven by clicks.

#include "orsolt-ui/time/calendar.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

using namespace std::chrono;

// Builds a CalendarDay from plain numbers. The parameter day hides the chrono type of the same
// name, hence the qualified std::chrono::day in the body.
CalendarDay d(int y, unsigned m, unsigned day) {
    return CalendarDay{year(y), month(m), std::chrono::day(day)};
}

TEST(CalendarState, ADayClickChoosesAndShowsItsMonth) {
    // One click and what must hold right after it. Clicks of a case act on the same state, so each
    // expectation depends on the clicks before it.
    struct Click {
        CalendarDay day;
        CalendarDate after;
        // The expected answer of choose_day: true once the choice is complete, false while a range
        // has only its start.
        bool told;
        unsigned shown_month;
    };
    struct Case {
        const char* what;
        CalendarDate start;
        std::vector<Click> clicks;
    };
    // Traced for the second case: 10 October opens a range, 5 October is earlier and becomes the
    // new start, 20 October closes it, and 30 September then opens a fresh range instead of
    // stretching the finished one. In the first case the repeated 2 November still answers true,
    // so choosing the same day again counts as a choice.
    const Case cases[] = {
        {"a single date, also in the next month",
         CalendarDate::single(),
         {{d(2026, 10, 11), CalendarDate::single(d(2026, 10, 11)), true, 10},
          {d(2026, 11, 2), CalendarDate::single(d(2026, 11, 2)), true, 11},
          {d(2026, 11, 2), CalendarDate::single(d(2026, 11, 2)), true, 11}}},
        {"a range: an earlier day restarts it, a later one ends it, the next starts anew",
         CalendarDate::range(),
         {{d(2026, 10, 10), CalendarDate::range(d(2026, 10, 10)), false, 10},
          {d(2026, 10, 5), CalendarDate::range(d(2026, 10, 5)), false, 10},
          {d(2026, 10, 20), CalendarDate::range(d(2026, 10, 5), d(2026, 10, 20)), true, 10},
          {d(2026, 9, 30), CalendarDate::range(d(2026, 9, 30)), false, 9}}},
        {"a range ending in the next month shows the start's month",
         CalendarDate::range(d(2026, 10, 28)),
         {{d(2026, 11, 3), CalendarDate::range(d(2026, 10, 28), d(2026, 11, 3)), true, 10}}},
        {"a one-day range",
         CalendarDate::range(d(2026, 10, 7)),
         {{d(2026, 10, 7), CalendarDate::range(d(2026, 10, 7), d(2026, 10, 7)), true, 10}}},
    };
    for (const Case& c : cases) {
        // Each case starts in October 2026. The start date is written straight into the field, so
        // a change of the shown month can only come from choose_day.
        CalendarState s = CalendarState::showing(d(2026, 10, 14));
        s.date = c.start;
        for (const Click& click : c.clicks) {
            // This call changes the state, so it has to come before the two checks that read the
            // date and the month.
            EXPECT_EQ(s.choose_day(click.day), click.told) << c.what;
            EXPECT_EQ(s.date, click.after) << c.what;
            EXPECT_EQ(s.current_month, click.shown_month) << c.what;
        }
    }
}

TEST(CalendarState, PrevAndNextPageThroughMonthsAndPagesOfYears) {
    // January is the edge case here: one step back must lower the year too, giving December 2025
    // and not month 0 of 2026.
    CalendarState s = CalendarState::showing(d(2026, 1, 14));
    s.show_previous();
    EXPECT_EQ(s.displayed_month(0), (std::pair<std::int32_t, unsigned>{2025, 12}));
    // This step undoes the one before and returns to January 2026. Setting the month to 12 by hand
    // then puts the next step on the other edge, from December 2026 to January 2027.
    s.show_next();
    s.current_month = 12;
    s.show_next();
    EXPECT_EQ(s.displayed_month(0), (std::pair<std::int32_t, unsigned>{2027, 1}));
    EXPECT_EQ(s.displayed_month(1), (std::pair<std::int32_t, unsigned>{2027, 2}));
    // The argument of displayed_month counts months on from the current one, so with December 2027
    // current, index 1 must carry into January 2028.
    s.current_month = 12;
    EXPECT_EQ(s.displayed_month(1), (std::pair<std::int32_t, unsigned>{2028, 1}));

    // Five pages of twenty years around the first displayed year, its own page first shown.
    CalendarState y = CalendarState::showing(d(2026, 10, 14));
    // The size is asserted, not just expected, because the lines below index the third page.
    ASSERT_EQ(y.years.size(), 5u);
    ASSERT_EQ(y.year_page, 2u);
    EXPECT_EQ(y.years[2].front(), 2016);
    EXPECT_EQ(y.years[2].back(), 2035);
    // The toggles take the mode on show at the moment of the click, which is the day view here.
    y.toggle_year_view(CalendarViewMode::day);
    EXPECT_EQ(y.view_mode, CalendarViewMode::year);
    // Two steps lead from page 2 to page 0. The third one further down must leave the page at 0,
    // since there is no page before it to index.
    y.show_previous();
    y.show_previous();
    EXPECT_EQ(y.year_page, 0u);
    EXPECT_FALSE(y.previous_enabled());
    y.show_previous();
    EXPECT_EQ(y.year_page, 0u);
    // Six steps from page 0 are more than the five pages allow: four reach index 4, the last, and
    // the other two must change nothing.
    for (int i = 0; i < 6; ++i)
        y.show_next();
    EXPECT_EQ(y.year_page, 4u);
    EXPECT_FALSE(y.next_enabled());
    EXPECT_EQ(y.displayed_month(0), (std::pair<std::int32_t, unsigned>{2026, 10}))
        << "paging years leaves the month";
    // Choosing a year sets it directly, whichever page is open, and closes the year grid.
    y.choose_year(2040);
    EXPECT_EQ(y.view_mode, CalendarViewMode::day);
    EXPECT_EQ(y.current_year, 2040);

    // The month grid pages nothing; its cells and the buttons go back to the days.
    CalendarState m = CalendarState::showing(d(2026, 10, 14));
    m.toggle_month_view(CalendarViewMode::day);
    EXPECT_EQ(m.view_mode, CalendarViewMode::month);
    EXPECT_FALSE(m.previous_enabled());
    EXPECT_FALSE(m.next_enabled());
    // From one grid the other opens directly, without passing through the days.
    m.toggle_year_view(CalendarViewMode::month);
    EXPECT_EQ(m.view_mode, CalendarViewMode::year);
    m.toggle_month_view(CalendarViewMode::year);
    EXPECT_EQ(m.view_mode, CalendarViewMode::month);
    m.choose_month(3);
    EXPECT_EQ(m.view_mode, CalendarViewMode::day);
    EXPECT_EQ(m.current_month, 3u);
    // The first call opens the month grid from the days. The second passes the month mode, the
    // grid already open, and so closes it again.
    m.toggle_month_view(CalendarViewMode::day);
    m.toggle_month_view(CalendarViewMode::month);
    EXPECT_EQ(m.view_mode, CalendarViewMode::day);
}

// Members are built in the order they are declared, so app must follow t and state must follow
// app. They are destroyed in reverse, which lets go of the state handle while the app still lives.
struct CalendarTest : ::testing::Test {
    kui::TestApp t;
    kui::App& app = t.app();
    kui::Entity<CalendarState> state = app.new_entity_with(CalendarState::showing(d(2026, 10, 14)));
    // Runs after the members are built, so the state entity already exists when the kit is
    // initialised, and before the body of each test.
    void SetUp() override { init(app); }
    // Makes a new element over the same state on each call, so a cell asked for after set()
    // reflects the change.
    Calendar calendar() { return Calendar::make(state); }
    // Changes the state through the app, as an entity is reached only that way. The inner lambda
    // refers to the parameter f, so it relies on update running it before set returns.
    void set(std::function<void(CalendarState&)> f) {
        app.update(state, [&](CalendarState& s, kui::Context<CalendarState>&) { f(s); });
    }
    const Theme& theme() { return Theme::global(app); }
};

TEST_F(CalendarTest, RangesMarkTheirEndsAndTheDaysBetween) {
    struct Case {
        const char* name;
        std::optional<CalendarDay> start, end;
        CalendarDay cell;
        // The month block the cell is drawn for: 0 is the first shown month, 1 the one after it.
        // It decides whether a day counts as belonging to the block's month.
        std::size_t offset;
        // Empty means that the cell sets no background of its own.
        std::optional<kui::Hsla> background;
        // The entry text is a marker in this table: the cell must then set no colour at all, which
        // the loop checks in its else branch.
        std::size_t text_entry;
    };
    const Theme& th = theme();
    kui::Hsla primary = th.fills[theme_entry::primary].color;
    kui::Hsla hover = th.fills[theme_entry::hover].color;
    // The range from 28 September to 8 October covers both kinds of inner day. 3 October belongs
    // to the shown month and gets the full hover fill, while 29 September belongs to the month
    // before and gets the same fill at half opacity. Once the range starts on 2 October, 29
    // September lies outside it and is only muted.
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
    // Only the date changes between cases. The shown month stays October 2026, so offset 0 means
    // October throughout.
    for (const Case& c : cases) {
        set([&](CalendarState& s) { s.date = CalendarDate::range(c.start, c.end); });
        kui::Div cell = calendar().day_cell(c.cell, c.offset, app);
        EXPECT_EQ(cell.style().background, c.background) << c.name;
        if (c.text_entry != theme_entry::text)
            EXPECT_EQ(cell.style().text.color, th.colors.values[c.text_entry]) << c.name;
        else
            EXPECT_FALSE(cell.style().text.color) << c.name;
    }
}

TEST_F(CalendarTest, TodayHasABorderOnlyWhileNotSelected) {
    // The fixture made its state for 14 October 2026, and this is the day that must carry the
    // border. No date is chosen yet.
    kui::Div plain = calendar().day_cell(d(2026, 10, 14), 0, app);
    EXPECT_EQ(plain.style().border_color_value, theme().colors.values[theme_entry::border]);
    set([](CalendarState& s) { s.date = CalendarDate::single(d(2026, 10, 14)); });
    kui::Div chosen = calendar().day_cell(d(2026, 10, 14), 0, app);
    // An empty border colour means none was set, so the selected look takes over from the mark for
    // today.
    EXPECT_FALSE(chosen.style().border_color_value);
}

TEST_F(CalendarTest, CellIdsNameTheDateAndTheMonthGrid) {
    // The id is the date followed by the month block's offset. The offset is needed because 31
    // October is drawn both in October's block and in the first week of November's, and the two
    // cells must not share an id.
    EXPECT_EQ(calendar().day_cell(d(2026, 10, 11), 0, app).element_id(),
              kui::ElementId("2026-10-11_0"));
    EXPECT_EQ(calendar().day_cell(d(2026, 10, 31), 1, app).element_id(),
              kui::ElementId("2026-10-31_1"));
    // Two calendars of two states never share an id.
    auto other = app.new_entity_with(CalendarState::showing(d(2026, 1, 1)));
    EXPECT_NE(calendar().id, Calendar::make(other).id);
    // The last days of October open November's second grid, muted.
    kui::Div late = calendar().day_cell(d(2026, 10, 31), 1, app);
    EXPECT_EQ(late.style().text.color, theme().colors.values[theme_entry::muted_text]);
}

TEST_F(CalendarTest, PickerCellsShowTheirSelection) {
    // The arguments are the cell's index, its label and whether it is selected.
    EXPECT_EQ(Calendar::picker_cell(7, "2026", true, app).style().background,
              theme().fills[theme_entry::primary].color);
    EXPECT_FALSE(Calendar::picker_cell(8, "2027", false, app).style().background);
    // The id comes from the index, not from the label.
    EXPECT_EQ(Calendar::picker_cell(8, "2027", false, app).element_id(), kui::ElementId(8));
}

TEST(CalendarMonthNames, CountOnAcrossTheYearsEnd) {
    EXPECT_EQ(month_name(11, 0), "November");
    // Months are numbered from 1 and the second argument counts on from there. December plus one
    // wraps to January, and January plus 23 is a year and eleven months on, so December again.
    EXPECT_EQ(month_name(11, 1), "December");
    EXPECT_EQ(month_name(12, 1), "January");
    EXPECT_EQ(month_name(1, 23), "December");
}

struct Host {
    // Optional so that a Host can be made before it has a state. render dereferences it unchecked,
    // so it must be set before the first draw, as open() does.
    std::optional<kui::Entity<CalendarState>> state;
    std::size_t months = 1;
    kui::AnyElement render(kui::Window&, kui::Context<Host>&) {
        // The element is made afresh on each render, so it follows the state without being told of
        // changes.
        Calendar c = Calendar::make(*state);
        c.number_of_months = months;
        return kui::into_any(kui::div()
                                 .size_full()
                                 .p(kui::px(10))
                                 .bg(design::design_color("app"))
                                 .text_color(design::design_color("foreground"))
                                 .child(std::move(c)));
    }
};

// A calendar in a window, clicked where assistive technology finds its cells and buttons.
struct DrawnCalendar : CalendarTest {
    kui::WindowHandle handle{};
    std::vector<CalendarEvent> events;
    // Held for the life of the test so that the events keep arriving. A second open() replaces it.
    kui::Subscription listening;
    // Subscribes first, so no event from the new window is missed, then opens and draws. Called
    // twice in one test, it leaves handle at the newer window, while the state and the recorded
    // events carry over.
    void open(std::size_t months) {
        listening = app.subscribe<CalendarEvent>(
            state, [this](const auto&, const CalendarEvent& e, kui::App&) { events.push_back(e); });
        handle = t.open_window<Host>({620, 360}, [&](kui::Window&, kui::Context<Host>&) {
            Host h;
            h.state = state;
            h.months = months;
            return h;
        });
        // The helpers below look up buttons in the window's access nodes, so a frame has to be
        // drawn before they are used.
        t.draw(handle);
    }
    // Collects the labels of the buttons in node order and keeps duplicates: a day drawn in two
    // month blocks appears twice.
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const auto& node : t.window(handle).access_nodes())
            if (node.info.role == kui::AccessRole::button)
                out.emplace_back(node.info.label.view());
        return out;
    }
    // Clicks the centre of the button with this label. nth counts from 0 among equal labels, so 1
    // takes the second one. Returns false when there are not that many.
    bool click(std::string_view label, std::size_t nth = 0) {
        for (const auto& node : t.window(handle).access_nodes()) {
            if (node.info.role != kui::AccessRole::button || node.info.label.view() != label)
                continue;
            // Tested only after the label matched, so other buttons do not use up the count. With
            // nth at 1 the first match is skipped and the second is clicked.
            if (nth-- > 0)
                continue;
            kui::Point at{node.bounds.origin.x + node.bounds.size.width / 2,
                          node.bounds.origin.y + node.bounds.size.height / 2};
            t.simulate_mouse_move(handle, at);
            t.simulate_mouse_down(handle, at);
            t.simulate_mouse_up(handle, at);
            // Redraws so that the next lookup sees the result of the click. Returning right after
            // it matters too, as the loop must not go on over the nodes of the earlier frame.
            t.draw(handle);
            return true;
        }
        return false;
    }
    // Finds a button as click() does but returns its bounds. The counter stands last in the
    // condition, so it goes down only for a button whose label matches.
    std::optional<kui::Bounds> box(std::string_view label, std::size_t nth = 0) {
        for (const auto& node : t.window(handle).access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == label &&
                nth-- == 0)
                return node.bounds;
        return std::nullopt;
    }
    bool shows(std::string_view label) {
        for (const std::string& l : labels())
            if (l == label)
                return true;
        return false;
    }
};

TEST_F(DrawnCalendar, AClickOnADayOfTheNextMonthChoosesItAndShowsThatMonth) {
    open(1);
    EXPECT_TRUE(testing::save_screenshot(t.window(handle), app, "calendar.png"));
    // The grid has six weeks. October's run from Sunday 27 September, so five of them end on
    // Saturday 31 October and the sixth opens with this day.
    ASSERT_TRUE(click("2026-11-01"));
    EXPECT_EQ(app.read(state).date, CalendarDate::single(d(2026, 11, 1)));
    EXPECT_EQ(app.read(state).current_month, 11u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].date, CalendarDate::single(d(2026, 11, 1)));
    EXPECT_TRUE(shows("November")) << "the month button names the shown month";
    EXPECT_TRUE(shows("2026-12-05")) << "November's grid runs into December";
}

TEST_F(DrawnCalendar, ARangeOverTwoMonthsTellsItsOwnerOnceItEnds) {
    set([](CalendarState& s) {
        s.date = CalendarDate::range();
        s.current_month = 11;
    });
    open(2);
    // November's own six weeks stop at 12 December, so this day can only come from the second
    // block.
    EXPECT_TRUE(shows("2026-12-31")) << "the second block shows December";
    ASSERT_TRUE(click("2026-11-20"));
    // The first click only opens the range, so the owner must not hear of it yet.
    EXPECT_TRUE(events.empty());
    // November's grid ends in December's first weeks: take the second block's cell.
    ASSERT_TRUE(click("2026-12-10", 1));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].date, CalendarDate::range(d(2026, 11, 20), d(2026, 12, 10)));
    EXPECT_EQ(app.read(state).current_month, 11u) << "the start's month stays first";
    EXPECT_TRUE(testing::save_screenshot(t.window(handle), app, "calendar_range.png"));
}

// The date arithmetic holds the years up to 32767: a month whose weeks run past them shows its
// weekdays and no days, whether paged to or shown for a chosen day.
TEST_F(DrawnCalendar, AMonthPastTheDateRangeShowsNoDays) {
    set([](CalendarState& s) {
        s.current_year = 32767;
        s.current_month = 11;
    });
    open(2);
    // The labels are kept in a local because begin and end must belong to the same vector, and
    // each call of labels() returns a new one.
    auto count = [&](std::string_view label) {
        const std::vector<std::string> all = labels();
        return std::count(all.begin(), all.end(), label);
    };
    // December's weeks would begin with the last days of November. A count of one therefore shows
    // that the second block drew no day cells.
    EXPECT_EQ(count("32767-11-30"), 1);
    EXPECT_EQ(count("32767-12-09"), 1) << "November's weeks run into December; December's none";
    // November 32767 begins on a Wednesday, so its six weeks run from Sunday 29 October to exactly
    // this Saturday. Choosing it makes December the first block, whose weeks reach into the year
    // 32768, so the chosen day itself is no longer drawn.
    ASSERT_TRUE(click("32767-12-09"));
    EXPECT_EQ(app.read(state).date, CalendarDate::single(d(32767, 12, 9)));
    EXPECT_EQ(app.read(state).displayed_month(0), (std::pair<std::int32_t, unsigned>{32767, 12}));
    EXPECT_EQ(count("32767-12-09"), 0);
    EXPECT_TRUE(testing::save_screenshot(t.window(handle), app, "calendar_past_the_years.png"));
}

// The gaps between cells and months and the month picker's width are in root sizes, so they
// grow with the cells at a larger root size rather than stay put.
TEST_F(DrawnCalendar, ItsGapsAndThePickersWidthFollowTheRootSize) {
    // The expected sizes are written for a root size of 14, where the scale is 1. At 18 it is
    // about 1.286, so a gap of 2 becomes about 2.57. The second pass must reset the view mode
    // first, because the first one ends in the month grid and the state is shared.
    for (const float rem : {14.f, 18.f}) {
        SCOPED_TRACE(rem);
        const float scale = rem / 14;
        set([](CalendarState& s) { s.view_mode = CalendarViewMode::day; });
        open(2);
        t.window(handle).set_rem_size(rem);
        // The bounds are measured from the last frame, so the new root size needs a draw of its
        // own.
        t.draw(handle);
        // October 2026's grid starts on Sunday 27 September, November's on Sunday 1 November.
        const auto sunday = box("2026-09-27");
        const auto monday = box("2026-09-28");
        const auto next_sunday = box("2026-10-04");
        const auto saturday = box("2026-10-03");
        const auto november = box("2026-11-01", 1);  // October's last week holds it too
        ASSERT_TRUE(sunday && monday && next_sunday && saturday && november);
        EXPECT_NEAR(monday->left() - sunday->right(), 2 * scale, 0.01f) << "between days";
        EXPECT_NEAR(next_sunday->top() - sunday->bottom(), 2 * scale, 0.01f) << "between weeks";
        // Saturday is the last column of the first block and Sunday the first column of the
        // second, so the space between them is the gap between the months.
        EXPECT_NEAR(november->left() - saturday->right(), 12 * scale, 0.01f) << "between months";

        open(1);
        t.window(handle).set_rem_size(rem);
        t.draw(handle);
        // The header's month button opens the month grid in place of the days.
        ASSERT_TRUE(click("October"));
        const auto january = box("January");
        const auto april = box("April");
        ASSERT_TRUE(january && april);
        // At a root size of 14 the picker is 264 wide and a cell 79.2. At 18 the cell grows to
        // about 101.8.
        EXPECT_NEAR(january->size.width, 0.3f * 264 * scale, 0.01f) << "30 % of the picker";
        // April stands in the row below January, so this measures the vertical gap.
        EXPECT_NEAR(april->top() - january->bottom(), 12 * scale, 0.01f) << "between rows";
    }
}

TEST_F(DrawnCalendar, TheHeaderButtonsSwitchBetweenDaysMonthsAndYears) {
    open(1);
    // The steps build on one another: October to March, then 2026 to 2031. The last check of the
    // month proves that choosing a year keeps March.
    ASSERT_TRUE(click("October"));
    EXPECT_EQ(app.read(state).view_mode, CalendarViewMode::month);
    EXPECT_TRUE(shows("March"));
    ASSERT_TRUE(click("March"));
    EXPECT_EQ(app.read(state).view_mode, CalendarViewMode::day);
    EXPECT_EQ(app.read(state).current_month, 3u);
    ASSERT_TRUE(click("2026"));
    EXPECT_EQ(app.read(state).view_mode, CalendarViewMode::year);
    EXPECT_TRUE(shows("2016") && shows("2035") && !shows("2036"));
    EXPECT_TRUE(testing::save_screenshot(t.window(handle), app, "calendar_years.png"));
    ASSERT_TRUE(click("2031"));
    EXPECT_EQ(app.read(state).view_mode, CalendarViewMode::day);
    EXPECT_EQ(app.read(state).displayed_month(0), (std::pair<std::int32_t, unsigned>{2031, 3}));
    EXPECT_TRUE(events.empty()) << "moving around chooses nothing";
}

}  // namespace
}  // namespace orsolt::ui
