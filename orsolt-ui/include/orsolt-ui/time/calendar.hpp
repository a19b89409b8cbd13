#pragma once
// The kit's date picker: one block per shown month (title, week-day header, a row of day cells
// per week) over a CalendarState, and the square cell the month and year pickers reuse. Dates are
// calendar dates without time zone.

#include "ui-framework/context.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orsolt::ui {

using CalendarDate = std::chrono::year_month_day;

enum class CalendarSelection { single, range };

struct CalendarState {
    std::int32_t year = 2026;
    std::uint8_t month = 1;  // 1-12
    CalendarSelection mode = CalendarSelection::single;
    std::optional<CalendarDate> date;  // the selected date, or the range's start
    std::optional<CalendarDate> range_end;
    CalendarDate today;

    // Shows the month of `today`, nothing selected.
    static CalendarState showing(CalendarDate today);
    // The day cell's click: a single date is replaced; a range starts anew, or ends at a later
    // date.
    void select(CalendarDate clicked);
};

class Calendar {
  public:
    static Calendar make(kui::Entity<CalendarState> state);

    kui::ElementId id;
    kui::StyleRefinement style;
    std::uint8_t size = 3;  // 2 small, 3 medium, 4 large
    kui::Entity<CalendarState> state;
    std::size_t months = 1;

    kui::Div month_title(std::size_t offset, kui::App& app) const;
    kui::Div month_grid(const std::vector<std::vector<CalendarDate>>& weeks, std::size_t offset,
                        const std::array<std::string, 7>& weekday_names, kui::App& app) const;
    kui::Div week_row(const std::vector<CalendarDate>& week, std::size_t offset,
                      kui::App& app) const;
    kui::Div weekday_cell(const std::string& name, kui::App& app) const;
    kui::Div day_cell(CalendarDate date, std::size_t offset, kui::App& app) const;
    static kui::Div picker_cell(std::uint64_t id, kui::SharedString label, bool selected,
                                kui::App& app);

    kui::Div render(kui::Window& window, kui::App& app) &&;

  private:
    explicit Calendar(kui::Entity<CalendarState> s);
};

// The weeks shown for a month: Sunday to Saturday, from the week holding its first day to the
// week holding its last.
std::vector<std::vector<CalendarDate>> calendar_weeks(std::int32_t year, unsigned month);
// The month and year `offset` months after the given one.
std::pair<std::int32_t, unsigned> calendar_shift_month(std::int32_t year, unsigned month,
                                                       std::size_t offset);

}  // namespace orsolt::ui
