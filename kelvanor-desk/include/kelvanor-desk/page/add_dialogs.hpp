#pragma once
// The page's add dialogs as the window shows them: one modal dialog on the window's root for a
// plot row and one per widget kind of the add-row menu (the events widget needs none), each
// with its kind's title and an "Add" button that stays disabled until the dialog's state is
// ready. "Add" checks the state again, builds the plot or widget from it and places it (a plot
// at the end of the main stack or of the side column, a widget at the menu's anchor); closing
// the dialog in any way frees the page to open another.

#include <optional>

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-desk/page/add_histogram_dialog.hpp"
#include "kelvanor-desk/page/add_plot_dialog.hpp"
#include "kelvanor-desk/page/add_scatter_dialog.hpp"
#include "kelvanor-desk/page/add_stint_dialog.hpp"
#include "kelvanor-desk/page/add_table_dialog.hpp"
#include "kelvanor-desk/page/add_track_map_dialog.hpp"
#include "kelvanor-desk/page/add_value_dialog.hpp"
#include "kelvanor-desk/page/page_actions.hpp"

namespace kelvanor::desk {

// Installs the hook through which the page opens its add dialogs.
void install_page_add_dialogs(kui::App& app);

// The plot row the add-plot dialog describes: one axis named by the chosen channel's label
// drawing it with its value shown, or an empty axis when none was chosen.
application::records::workspace_document::PersistedTelemetryPlot plot_from_dialog(
    const AddPlotDialogState& state, const kui::App& app);

// The lap table the dialog describes: its name (blank: none, so the table is shown under its
// default title), its lap scope and one metric per entry, each its channel with its
// aggregation. None while the dialog is incomplete.
std::optional<application::records::workspace_document::PersistedTelemetryWidget>
table_widget_from_dialog(const AddTableDialogState& state, const kui::App& app);

// The widgets the other dialogs describe, none while a dialog is not ready. A blank name takes
// the dialog's suggested one.
std::optional<application::records::workspace_document::PersistedTelemetryWidget>
value_widget_from_dialog(const AddValueDialogState& state, const kui::App& app);
std::optional<application::records::workspace_document::PersistedTelemetryWidget>
scatter_widget_from_dialog(const AddScatterDialogState& state, const kui::App& app);
std::optional<application::records::workspace_document::PersistedTelemetryWidget>
histogram_widget_from_dialog(const AddHistogramDialogState& state, const kui::App& app);
std::optional<application::records::workspace_document::PersistedTelemetryWidget>
track_map_widget_from_dialog(const AddTrackMapDialogState& state, const kui::App& app);
// A stint trace or a lap trend, as the state's dialog is for, with the channel on one axis.
std::optional<application::records::workspace_document::PersistedTelemetryWidget>
stint_widget_from_dialog(const AddStintDialogState& state, const kui::App& app);

// An aggregation as saved widgets keep it: a built-in by its kind, a script whole.
application::records::widgets::SavedAggregation saved_aggregation(
    const AggregationValue& aggregation);

}  // namespace kelvanor::desk
