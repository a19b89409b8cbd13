#pragma once
// The month cells of the calendar's month picker: one square cell per label, three to a row.

#include "ui-framework/div.hpp"
#include "ui-framework/shared_string.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace orsolt::ui {

// Called with the index of the clicked cell.
using CalendarCellClick = std::function<void(std::size_t index, kui::Window&, kui::App&)>;

// A cell for each label, its index `first_index` plus its place; the cell of `selected_month`
// (1-based) is drawn selected.
std::vector<kui::Div> calendar_month_cells(std::span<const kui::SharedString> labels,
                                           std::size_t first_index, std::size_t selected_month,
                                           std::shared_ptr<const CalendarCellClick> on_click,
                                           kui::App& app);

}  // namespace orsolt::ui
