#pragma once
// The year cells of the calendar's year picker: one square cell per year, five to a row.

#include "orsolt-ui/time/calendar_month_cells.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/entity.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace orsolt::ui {

struct CalendarState;

// A cell per year labelled with it, its element id `first_id` plus its place; the cell of
// `current_year` is drawn selected, and a click shows that year's months in the calendar.
std::vector<kui::Div> calendar_year_cells(std::span<const std::int32_t> years,
                                          std::int32_t current_year, std::uint64_t first_id,
                                          kui::Entity<CalendarState> state, kui::App& app);

}  // namespace orsolt::ui
