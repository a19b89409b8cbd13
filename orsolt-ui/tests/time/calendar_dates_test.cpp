#include "orsolt-ui/time/calendar_dates.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui {
namespace {

using namespace std::chrono;

CalendarDay d(int y, unsigned m, unsigned day) {
    return CalendarDay{year(y), month(m), std::chrono::day(day)};
}

// Month numbers past 12 count on into the following years, 0 is the December before.
TEST(MonthGridDays, EveryMonthNumberGivesTheWeeksOfItsMonth) {
    struct Case {
        const char* what;
        std::int32_t year;
        unsigned month;
        CalendarDay first, last_of_month;
    };
    const Case cases[] = {
        {"a month starting on a Thursday", 2026, 10, d(2026, 9, 27), d(2026, 10, 31)},
        {"a month starting on a Sunday", 2026, 11, d(2026, 11, 1), d(2026, 11, 30)},
        {"a leap February's March", 2024, 3, d(2024, 2, 25), d(2024, 3, 31)},
        {"a 31-day month starting on a Saturday", 2026, 8, d(2026, 7, 26), d(2026, 8, 31)},
        {"month 13 is the next January", 2026, 13, d(2026, 12, 27), d(2027, 1, 31)},
        {"month 14 is the next February", 2026, 14, d(2027, 1, 31), d(2027, 2, 28)},
        {"month 25 is January two years on", 2026, 25, d(2027, 12, 26), d(2028, 1, 31)},
        {"month 0 is the December before", 2026, 0, d(2025, 11, 30), d(2025, 12, 31)},
    };
    for (const Case& c : cases) {
        const auto weeks = month_grid_days(c.year, c.month);
        ASSERT_EQ(weeks.size(), calendar_week_rows) << c.what;
        EXPECT_EQ(weeks.front().front(), c.first) << c.what;
        std::vector<CalendarDay> cells;
        for (const auto& week : weeks) {
            ASSERT_EQ(week.size(), 7u) << c.what;
            EXPECT_EQ(weekday(sys_days(week.front())), Sunday) << c.what;
            cells.insert(cells.end(), week.begin(), week.end());
        }
        // Consecutive cells are consecutive days, across month and year ends.
        for (std::size_t i = 1; i < cells.size(); ++i)
            EXPECT_EQ(sys_days(cells[i]) - sys_days(cells[i - 1]), days(1)) << c.what;
        EXPECT_NE(std::find(cells.begin(), cells.end(), c.last_of_month), cells.end())
            << c.what << ": the month's last day is shown";
    }
    EXPECT_EQ(month_grid_days(2026, 13), month_grid_days(2027, 1));
    EXPECT_EQ(month_grid_days(2026, 0), month_grid_days(2025, 12));
}

TEST(MonthLength, ThirtyOneThirtyOrTheLeapYearsFebruary) {
    struct Case {
        std::int32_t year;
        unsigned month;
        unsigned days;
    };
    const Case cases[] = {
        {2026, 1, 31}, {2026, 4, 30}, {2026, 7, 31}, {2026, 8, 31}, {2026, 9, 30}, {2026, 12, 31},
        {2000, 2, 29}, {2024, 2, 29}, {1900, 2, 28}, {2026, 2, 28}, {-4, 2, 29},   {-100, 2, 28},
    };
    for (const Case& c : cases)
        EXPECT_EQ(month_length(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(MonthLengthDeathTest, AMonthOutsideOneToTwelveIsAProgrammingError) {
    EXPECT_DEATH((void)month_length(2026, 0), "Invalid month: 0");
    EXPECT_DEATH((void)month_length(2026, 13), "Invalid month: 13");
}

// The date arithmetic holds the years -32767 to 32767; a month view reaching past them is not
// representable, also when the year would wrap into that range.
TEST(MonthGridDays, OnlyMonthsWhoseDaysAllLieInTheDateRangeAreRepresentable) {
    struct Case {
        const char* what;
        std::int32_t year;
        unsigned month;
        bool representable;
    };
    const Case cases[] = {
        {"an ordinary month", 2026, 10, true},
        {"the last month whose view ends in the range", 32767, 11, true},
        {"the last December runs into the year after", 32767, 12, false},
        {"month 13 of the last year but one", 32766, 13, true},
        {"the first January starts in the year before", -32767, 1, false},
        {"the first February", -32767, 2, true},
        {"a year past the range", 32768, 1, false},
        {"a year that would wrap into the range", 40000, 6, false},
        {"a year far below", -100000, 6, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(month_grid_representable(c.year, c.month), c.representable) << c.what;
    EXPECT_EQ(month_grid_days(32767, 11).back().back(), d(32767, 12, 9));
    EXPECT_EQ(month_grid_days(-32767, 2).front().front(), d(-32767, 1, 30));
}

TEST(MonthGridDaysDeathTest, AMonthViewPastTheDateRangeStops) {
    // December 32767 begins on a Friday: its cell 31 days on is in January 32768.
    EXPECT_DEATH((void)month_grid_days(32767, 12), "invalid date 32768-1 days 31");
    // January -32767 begins on a Saturday: its first cell is in the December before.
    EXPECT_DEATH((void)month_grid_days(-32767, 1), "invalid date -32768-12 days -6");
    // A year outside the arithmetic's range stops with no message of its own.
    EXPECT_DEATH((void)month_grid_days(40000, 6), "kui: \n$");
}

}  // namespace
}  // namespace orsolt::ui
