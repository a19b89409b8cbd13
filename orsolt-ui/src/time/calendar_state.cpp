/*
 * Holds the calendar's selected date or range, the month on display and the picker mode, and
 * changes them in answer to clicks. A day click goes through choose_day, which says whether the
 * selection is complete, and on_day_click turns that into an event and a redraw. The paging,
 * toggling and choosing methods only set fields, so their caller has to notify the context. Those
 * methods share view_mode, which decides what previous and next act on.
 */
#include "orsolt-ui/time/calendar_state.hpp"

#include <ctime>

namespace orsolt::ui {

namespace {

// tm_year counts from 1900 and tm_mon from 0, so March 2025 arrives as 125 and 2 and leaves as
// 2025 and 3.
CalendarDay local_today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return CalendarDay{std::chrono::year(local.tm_year + 1900),
                       std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                       std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

}  // namespace

CalendarState CalendarState::make(kui::Context<CalendarState>&) {
    return showing(local_today());
}

CalendarState CalendarState::showing(CalendarDay today) {
    CalendarState s;
    s.today = today;
    s.current_year = static_cast<int>(today.year());
    s.current_month = static_cast<unsigned>(today.month());
    // The years run on from 50 before the current one: for 2025 the first is 1975. Integer
    // division by the page size below sorts them into pages in order.
    const std::int32_t first = s.current_year - 50;
    s.years.assign(calendar_year_pages, {});
    for (std::size_t i = 0; i < calendar_year_pages * calendar_years_per_page; ++i)
        s.years[i / calendar_years_per_page].push_back(first + static_cast<std::int32_t>(i));
    // Opens the year picker on the page that holds the current year; year_page keeps its default
    // if no page does.
    for (std::size_t page = 0; page < s.years.size(); ++page)
        for (std::int32_t year : s.years[page])
            if (year == s.current_year)
                s.year_page = page;
    return s;
}

void CalendarState::show_month_of(CalendarDay day) {
    current_year = static_cast<int>(day.year());
    current_month = static_cast<unsigned>(day.month());
}

// Returns true once the selection is complete. In range mode, clicks on the 10th, 5th and 8th give
// start 10, then start 5, then the range 5 to 8, returning false, false, true. Clicking the start
// again makes a one-day range.
bool CalendarState::choose_day(CalendarDay day) {
    if (!date.is_range()) {
        date.start = day;
        show_month_of(day);
        return true;
    }
    // A new range starts on an empty or a complete one, and on a day before the start.
    if (!date.start || date.end || day < *date.start) {
        date.start = day;
        date.end.reset();
        show_month_of(day);
        return false;
    }
    date.end = day;
    // The view goes back to the start's month even when the end was clicked in a later one.
    show_month_of(*date.start);
    return true;
}

void CalendarState::on_day_click(CalendarDay day, kui::Context<CalendarState>& cx) {
    if (choose_day(day))
        cx.emit(CalendarEvent{CalendarEvent::Kind::selected, date});
    // Runs for a half-made range too, since its new start has to be drawn although no event goes
    // out.
    cx.notify();
}

void CalendarState::show_previous() {
    if (view_mode == CalendarViewMode::year) {
        // The check keeps the unsigned year_page from wrapping below zero.
        if (previous_enabled())
            --year_page;
        return;
    }
    if (view_mode != CalendarViewMode::day)
        return;
    if (current_month == 1) {
        current_month = 12;
        --current_year;
    } else {
        --current_month;
    }
}

void CalendarState::show_next() {
    if (view_mode == CalendarViewMode::year) {
        if (next_enabled())
            ++year_page;
        return;
    }
    if (view_mode != CalendarViewMode::day)
        return;
    if (current_month == 12) {
        current_month = 1;
        ++current_year;
    } else {
        ++current_month;
    }
}

bool CalendarState::previous_enabled() const {
    if (view_mode == CalendarViewMode::month)
        return false;
    return view_mode != CalendarViewMode::year || year_page > 0;
}

bool CalendarState::next_enabled() const {
    if (view_mode == CalendarViewMode::month)
        return false;
    // Adding to year_page, not subtracting from size(), keeps the comparison right when years is
    // empty.
    return view_mode != CalendarViewMode::year || year_page + 1 < years.size();
}

// The result depends on the mode the control was drawn in, not on view_mode, so two clicks on the
// same drawing do not cancel out.
void CalendarState::toggle_month_view(CalendarViewMode drawn_in) {
    view_mode =
        drawn_in == CalendarViewMode::month ? CalendarViewMode::day : CalendarViewMode::month;
}

void CalendarState::toggle_year_view(CalendarViewMode drawn_in) {
    view_mode = drawn_in == CalendarViewMode::year ? CalendarViewMode::day : CalendarViewMode::year;
}

// Expects 1 to 12: previous and next wrap only at exactly those ends.
void CalendarState::choose_month(unsigned month) {
    current_month = month;
    view_mode = CalendarViewMode::day;
}

void CalendarState::choose_year(std::int32_t year) {
    current_year = year;
    view_mode = CalendarViewMode::day;
}

std::pair<std::int32_t, unsigned> CalendarState::displayed_month(std::size_t offset) const {
    // The sum can pass 12: December with offset 1 hands over 13.
    return normalized_month(current_year, current_month + static_cast<unsigned>(offset));
}

}  // namespace orsolt::ui
