#pragma once
// The dates of a month view: weeks of seven calendar dates, Sunday first, holding the days of the
// neighbouring months around the month's own. Dates are proleptic Gregorian calendar dates
// without time of day or time zone.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orsolt::ui {

using CalendarDay = std::chrono::year_month_day;

// Every month view has this many weeks: enough for a 31-day month that starts on a Saturday.
inline constexpr std::size_t calendar_week_rows = 6;

// The year and month (1 to 12) of a month number that may lie outside 1 to 12: 0 is December of
// the year before, 13 January of the next year, 25 January of the year after that.
std::pair<std::int32_t, unsigned> normalized_month(std::int32_t year, unsigned month);

// The days of a month (1 to 12) of the proleptic Gregorian calendar. Any other month is a
// programming error and stops the program.
unsigned month_length(std::int32_t year, unsigned month);

// Whether the date arithmetic holds every day of the month view of `year` and `month` (a month
// number as month_grid_days takes it): it holds the years -32767 to 32767.
bool month_grid_representable(std::int32_t year, unsigned month);

// The weeks of the month view (calendar_week_rows of them), each Sunday to Saturday; the first
// holds the 1st of the (normalised) month. A month view the date arithmetic cannot hold (see
// month_grid_representable) is a programming error that stops the program: the calendar draws
// no days for such a month.
std::vector<std::vector<CalendarDay>> month_grid_days(std::int32_t year, unsigned month);

}  // namespace orsolt::ui
