#pragma once
// What is dragged between the rows of pages: a whole row, or one widget out of its widget row.
// Both name the page that owns the row, so a drop on another page takes it from there.

#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/page_row.hpp"

namespace kelvanor::desk {

struct DraggedRow {
    RowKind kind = RowKind::Plot;
    kui::EntityId view = 0;
    PageRef page;
};

struct DraggedWidget {
    kui::Entity<TelemetryWidget> widget;
    // The row the widget is dragged from; a row closed during the drag gives nothing up.
    kui::WeakEntity<TelemetryWidgetRow> source;
    PageRef page;
};

struct DraggedWidgetSource {
    kui::EntityId row = 0;
    // The source row holds this widget and no other.
    bool alone = false;
};

// The dragged widget's row; none once the row no longer holds the widget.
std::optional<DraggedWidgetSource> dragged_widget_source(const DraggedWidget& dragged,
                                                         const kui::App& app);
// Takes the widget out of its row, the others widening to fill the row; false when the row no
// longer held it.
bool take_widget_out(const DraggedWidget& dragged, kui::App& app);

}  // namespace kelvanor::desk
