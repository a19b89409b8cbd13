// What the lap table draws again for a change of the cursor or of the lap selection: only what
// it shows can change, so a cursor move costs a frame only when a column shows the value at the
// cursor.

#include <algorithm>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"

namespace kelvanor::desk::widgets {

namespace wr = application::records::widgets;

bool TableView::has_cursor_aggregation() const {
    for (const auto& metric : saved_.metrics)
        for (const auto& aggregation : metric.aggregations)
            if (const auto* kind = std::get_if<wr::AggregationKind>(&aggregation.value);
                kind && *kind == wr::AggregationKind::current)
                return true;
    return false;
}

bool TableView::reference_offsets_changed() const {
    return std::ranges::any_of(
        traces_, [](const auto& trace) { return trace && trace->reference_offsets_changed(); });
}

std::vector<std::optional<AggregateGateContext>> TableView::script_focus() const {
    std::vector<std::optional<AggregateGateContext>> focus;
    for (const TableScriptCell& cell : script_cells_)
        if (cell.script->requires_channels().value_or(true))
            focus.push_back(gate_of_column(cell.column));
    return focus;
}

void TableView::on_cursor_event(CursorEvent event, kui::Context<TableView>& cx) {
    switch (event) {
        case CursorEvent::AxisChanged:
            clear_current_values();
            cx.notify();
            return;
        case CursorEvent::ValueChanged:
            if (has_cursor_aggregation())
                cx.notify();
            return;
        default:
            return;  // the cursor's ranges, hover and following show nowhere in the table
    }
}

void TableView::on_selection_event(SelectedLapsEvent event, kui::Context<TableView>& cx) {
    switch (event) {
        case SelectedLapsEvent::FullscreenChanged:
            return;
        case SelectedLapsEvent::HighlightChanged:
            // Without a reference lap the highlighted lap is the one in focus, which a script
            // aggregation with channel inputs reads: its cells change when that lap did.
            if (script_focus() != shown_script_focus_)
                cx.notify();
            return;
        case SelectedLapsEvent::OffsetChanged:
            clear_current_values();  // a lap's cursor position moved with it
            if (has_cursor_aggregation() || reference_offsets_changed())
                cx.notify();
            return;
        default:
            cx.notify();
            return;
    }
}

}  // namespace kelvanor::desk::widgets
