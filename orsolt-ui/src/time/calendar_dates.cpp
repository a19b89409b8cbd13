#include "orsolt-ui/time/calendar_dates.hpp"

namespace orsolt::ui {

using namespace std::chrono;

std::pair<std::int32_t, unsigned> normalized_month(std::int32_t year, unsigned month) {
    if (month == 0)
        return {year - 1, 12};
    return {year + static_cast<std::int32_t>((month - 1) / 12), (month - 1) % 12 + 1};
}

std::vector<std::vector<CalendarDay>> month_grid_days(std::int32_t year, unsigned month) {
    const auto [y, m] = normalized_month(year, month);
    // Every cell is the 1st plus a count of days, so the neighbouring months' days follow on
    // across month and year ends.
    const sys_days first{std::chrono::year(y) / std::chrono::month(m) / 1};
    const int lead = static_cast<int>(weekday(first).c_encoding());
    std::vector<std::vector<CalendarDay>> weeks(calendar_week_rows);
    for (std::size_t row = 0; row < calendar_week_rows; ++row) {
        weeks[row].reserve(7);
        for (int column = 0; column < 7; ++column) {
            const int offset = static_cast<int>(row) * 7 + column - lead;
            weeks[row].emplace_back(first + days(offset));
        }
    }
    return weeks;
}

}  // namespace orsolt::ui
