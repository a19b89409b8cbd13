#pragma once
// The calendar's state, kept by the view that shows a calendar: the chosen date or range, the
// first displayed month, today's date, which grid is shown (days, months or a page of years) and
// the pages of years. It tells its owner of every finished choice with a CalendarEvent.

#include "orsolt-ui/time/calendar_dates.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/focus.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orsolt::ui {

// The choice: one optional date, or a range of an optional start and end (start on or before
// end once both are set).
struct CalendarDate {
    enum class Kind : std::uint8_t { single, range };
    Kind kind = Kind::single;
    std::optional<CalendarDay> start;  // the single date, or the range's start
    std::optional<CalendarDay> end;    // a range's end

    static CalendarDate single(std::optional<CalendarDay> date = std::nullopt) {
        return {Kind::single, date, std::nullopt};
    }
    static CalendarDate range(std::optional<CalendarDay> start = std::nullopt,
                              std::optional<CalendarDay> end = std::nullopt) {
        return {Kind::range, start, end};
    }
    bool is_range() const { return kind == Kind::range; }
    bool is_complete_range() const { return is_range() && start && end; }
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

enum class CalendarViewMode : std::uint8_t { day, month, year };

// A day click that ended a choice: a single date, or a complete range.
struct CalendarEvent {
    enum class Kind : std::uint8_t { selected };
    Kind kind = Kind::selected;
    CalendarDate date;
};

// Years a page of the year grid shows, and the pages built around the first displayed year.
inline constexpr std::size_t calendar_years_per_page = 20;
inline constexpr std::size_t calendar_year_pages = 5;

struct CalendarState {
    kui::FocusHandle focus_handle;
    CalendarDate date;
    std::int32_t current_year = 2026;
    unsigned current_month = 1;  // 1 to 12: the first displayed month
    CalendarDay today;
    CalendarViewMode view_mode = CalendarViewMode::day;
    // 100 consecutive years from 50 before the displayed year, 20 to a page; built once.
    std::vector<std::vector<std::int32_t>> years;
    std::size_t year_page = 0;
    // How many months the day grid shows side by side; the element writes it on every draw.
    std::size_t number_of_months = 1;

    // Shows today's month (the local date), nothing chosen.
    static CalendarState make(kui::Context<CalendarState>& cx);
    // Shows the month of `today`, nothing chosen.
    static CalendarState showing(CalendarDay today);

    // The day-click rule: updates the choice and the displayed month; true when the click ended
    // a choice, which the owner is then told of.
    bool choose_day(CalendarDay day);
    void on_day_click(CalendarDay day, kui::Context<CalendarState>& cx);

    // "prev" and "next": a month in the day grid, a page in the year grid.
    void show_previous();
    void show_next();
    bool previous_enabled() const;
    bool next_enabled() const;
    // The "month" and "year" buttons, as they were drawn in `drawn_in`.
    void toggle_month_view(CalendarViewMode drawn_in);
    void toggle_year_view(CalendarViewMode drawn_in);
    // A cell of the month or year grid: shows that month or year in the day grid.
    void choose_month(unsigned month);
    void choose_year(std::int32_t year);

    // The year and month (1 to 12) of the displayed month `offset` months after the first.
    std::pair<std::int32_t, unsigned> displayed_month(std::size_t offset) const;

  private:
    void show_month_of(CalendarDay day);
};

}  // namespace orsolt::ui
