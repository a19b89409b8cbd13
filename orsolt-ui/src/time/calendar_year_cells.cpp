// The year picker's cells, built from the calendar's square picker cell.

#include "orsolt-ui/time/calendar_year_cells.hpp"

#include "orsolt-ui/time/calendar.hpp"
#include "orsolt-ui/time/calendar_state.hpp"

#include <string>

namespace orsolt::ui {

namespace {

// Five cells share a row.
constexpr float cell_share = 0.2f;

}  // namespace

// Ids count up from first_id in the order of years, so they differ within one call.
std::vector<kui::Div> calendar_year_cells(std::span<const std::int32_t> years,
                                          std::int32_t current_year, std::uint64_t first_id,
                                          kui::Entity<CalendarState> state, kui::App& app) {
    std::vector<kui::Div> cells;
    cells.reserve(years.size());
    for (std::size_t i = 0; i < years.size(); ++i) {
        // Copied out of the span, because the click listener runs after this call, when the span's
        // data may be gone.
        const std::int32_t year = years[i];
        kui::Div cell = Calendar::picker_cell(first_id + i, kui::SharedString(std::to_string(year)),
                                              year == current_year, app);
        cell.w(kui::relative(cell_share));
        cell.on_click([state, year](const kui::ClickEvent&, kui::Window&, kui::App& a) {
            a.update(state, [year](CalendarState& s, kui::Context<CalendarState>& cx) {
                // choose_year sets the year and returns to the day view but does not notify, so
                // the notify after it is what gets the change drawn.
                s.choose_year(year);
                cx.notify();
            });
        });
        cells.push_back(std::move(cell));
    }
    return cells;
}

}  // namespace orsolt::ui
