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
    kui::Entity<TelemetryWidgetRow> source;
    PageRef page;
};

}  // namespace kelvanor::desk
