// What the lap table draws again for a change of the cursor or of the lap selection: only what
// it shows can change, so a cursor move costs a frame only when a column shows the value at the
// cursor.

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/widgets/table_view.hpp"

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

bool TableView::reads_reference_lap() const {
    for (const auto& trace : traces_)
        if (trace && trace->channel() && trace->channel()->uses_reference())
            return true;
    return false;
}

void TableView::on_cursor_event(CursorEvent event, kui::Context<TableView>& cx) {
    switch (event) {
        case CursorEvent::AxisChanged:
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
            // aggregation with channel inputs reads.
            if (has_script_aggregation())
                cx.notify();
            return;
        case SelectedLapsEvent::OffsetChanged:
            if (has_cursor_aggregation() || reads_reference_lap())
                cx.notify();
            return;
        default:
            cx.notify();
            return;
    }
}

}  // namespace kelvanor::desk::widgets
