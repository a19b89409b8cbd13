#pragma once
// The kit's date picker over a CalendarState: a header of "prev" and "next" buttons around the
// month and year (or the titles of the months shown side by side), then the day grid of each
// shown month, the grid of the twelve months, or a page of years. The element is rebuilt on
// every draw and keeps nothing of its own.

#include "orsolt-ui/time/calendar_state.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orsolt::ui {

class Calendar {
  public:
    static Calendar make(kui::Entity<CalendarState> state);

    kui::ElementId id;
    kui::StyleRefinement style;
    std::uint8_t size = 3;  // 2 small, 3 medium, 4 large
    kui::Entity<CalendarState> state;
    std::size_t number_of_months = 1;

    kui::Div header(kui::Window& window, kui::App& app) const;
    kui::Div month_title(std::size_t offset, kui::App& app) const;
    kui::Div month_grid(const std::vector<std::vector<CalendarDay>>& weeks, std::size_t offset,
                        const std::array<std::string, 7>& weekday_names, kui::App& app) const;
    kui::Div week_row(const std::vector<CalendarDay>& week, std::size_t offset,
                      kui::App& app) const;
    kui::Div weekday_cell(const std::string& name, kui::App& app) const;
    kui::Div day_cell(CalendarDay date, std::size_t offset, kui::App& app) const;
    static kui::Div picker_cell(std::uint64_t id, kui::SharedString label, bool selected,
                                kui::App& app);

    kui::Div render(kui::Window& window, kui::App& app) &&;

  private:
    explicit Calendar(kui::Entity<CalendarState> s);
    kui::Div day_body(kui::App& app) const;
    kui::Div month_body(kui::App& app) const;
    kui::Div year_body(kui::App& app) const;
    kui::Div picker_grid() const;
};

// The localised name of the month `offset` months after `month` (1 to 12).
std::string month_name(unsigned month, std::size_t offset);

}  // namespace orsolt::ui
