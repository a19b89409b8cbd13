#pragma once
// A lap table widget's data for the assistant, copied on the UI thread: its columns flattened
// metric-major then aggregation, with their headers and units, and its rows as the table shows
// them (prepared as a frame would prepare them, within the row budget), each lap with its record.

#include <cstddef>

#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "kelvanor-desk/widgets/widget_data_snapshot.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

// The columns of the table's metrics; `unit_of(c)` is metric c's display unit symbol.
std::vector<TableColumnInput> flatten_table_columns(
    const std::vector<application::records::widgets::PersistedTableMetric>& metrics,
    const std::function<std::string(std::size_t)>& unit_of);

WidgetDataSnapshot table_data_snapshot(widgets::TableView& table, kui::Window& window,
                                       kui::App& app, std::size_t max_rows, bool include_sectors);

}  // namespace kelvanor::desk
