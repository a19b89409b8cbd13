#include "orsolt-ui/time/calendar_dates.hpp"

#include "ui-framework/fatal.hpp"

#include <fmt/format.h>

#include <optional>

namespace orsolt::ui {

using namespace std::chrono;

namespace {

// A month view holds the days of its own month and, around them, as many days of the
// neighbouring months as its weeks leave room for.
constexpr int grid_days = static_cast<int>(calendar_week_rows) * 7;

bool representable_year(std::int32_t y) {
    return y >= static_cast<int>(year::min()) && y <= static_cast<int>(year::max());
}

// The 1st of a month (1 to 12), when the date arithmetic holds that year.
std::optional<sys_days> first_of_month(std::int32_t y, unsigned m) {
    if (!representable_year(y))
        return std::nullopt;
    return sys_days{year(y) / month(m) / 1};
}

int lead_days(sys_days first) {
    return static_cast<int>(weekday(first).c_encoding());
}

// The year and month a cell `offset` days from the 1st falls in, for the message of a cell the
// date arithmetic cannot hold.
std::pair<std::int32_t, unsigned> cell_month(std::int32_t y, unsigned m, int offset) {
    if (offset < 0)
        return m == 1 ? std::pair{y - 1, 12u} : std::pair{y, m - 1};
    if (offset >= static_cast<int>(month_length(y, m)))
        return m == 12 ? std::pair{y + 1, 1u} : std::pair{y, m + 1};
    return {y, m};
}

}  // namespace

std::pair<std::int32_t, unsigned> normalized_month(std::int32_t year, unsigned month) {
    if (month == 0)
        return {year - 1, 12};
    return {year + static_cast<std::int32_t>((month - 1) / 12), (month - 1) % 12 + 1};
}

unsigned month_length(std::int32_t year, unsigned month) {
    switch (month) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2: {
            const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
            return leap ? 29 : 28;
        }
        default:
            kui::fatal(fmt::format("Invalid month: {}", month));
    }
}

bool month_grid_representable(std::int32_t year, unsigned month) {
    const auto [y, m] = normalized_month(year, month);
    const std::optional<sys_days> first = first_of_month(y, m);
    if (!first)
        return false;
    // The cells run on day by day, so the first and the last of them bound all the others.
    const int lead = lead_days(*first);
    return year_month_day(*first - days(lead)).ok() &&
           year_month_day(*first + days(grid_days - 1 - lead)).ok();
}

std::vector<std::vector<CalendarDay>> month_grid_days(std::int32_t year, unsigned month) {
    const auto [y, m] = normalized_month(year, month);
    const std::optional<sys_days> first = first_of_month(y, m);
    // A year the date arithmetic does not hold stops here as the arithmetic itself would, with
    // nothing to say of its own; callers ask month_grid_representable first.
    if (!first)
        kui::fatal({});
    // Every cell is the 1st plus a count of days, so the neighbouring months' days follow on
    // across month and year ends.
    const int lead = lead_days(*first);
    std::vector<std::vector<CalendarDay>> weeks(calendar_week_rows);
    for (std::size_t row = 0; row < calendar_week_rows; ++row) {
        weeks[row].reserve(7);
        for (int column = 0; column < 7; ++column) {
            const int offset = static_cast<int>(row) * 7 + column - lead;
            const CalendarDay cell{*first + days(offset)};
            if (!cell.ok()) {
                const auto [cell_year, cell_m] = cell_month(y, m, offset);
                kui::fatal(fmt::format("invalid date {}-{} days {}", cell_year, cell_m, offset));
            }
            weeks[row].push_back(cell);
        }
    }
    return weeks;
}

}  // namespace orsolt::ui
