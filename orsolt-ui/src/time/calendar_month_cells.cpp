// The month picker's cells, built from the calendar's square picker cell.

#include "orsolt-ui/time/calendar_month_cells.hpp"

#include "orsolt-ui/time/calendar.hpp"

namespace orsolt::ui {

namespace {

// Three cells share a row.
constexpr float cell_share = 0.3f;
// 11 px when the root size is 14 px.
constexpr float cell_text_rems = 11.f / 14;

}  // namespace

// Positions count from zero but selected_month counts from one: with first_index 0 and
// selected_month 3, the third label, index 2, is drawn as selected. A selected_month of 0 matches
// no cell.
std::vector<kui::Div> calendar_month_cells(std::span<const kui::SharedString> labels,
                                           std::size_t first_index, std::size_t selected_month,
                                           std::shared_ptr<const CalendarCellClick> on_click,
                                           kui::App& app) {
    std::vector<kui::Div> cells;
    cells.reserve(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::size_t index = first_index + i;
        kui::Div cell = Calendar::picker_cell(index, labels[i], selected_month == index + 1, app);
        cell.w(kui::relative(cell_share)).text_size(kui::rems(cell_text_rems));
        // The listener shares ownership of on_click, so the handler outlives this call. It
        // receives the zero-based index, not the month number. A null on_click adds no listener
        // here.
        if (on_click)
            cell.on_click([on_click, index](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                (*on_click)(index, w, a);
            });
        cells.push_back(std::move(cell));
    }
    return cells;
}

}  // namespace orsolt::ui
