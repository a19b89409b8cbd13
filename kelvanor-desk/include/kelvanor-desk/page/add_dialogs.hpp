#pragma once
// The page's add dialogs as the window shows them: the add-table dialog opened for the "Table"
// entry of the add-row menu, a modal dialog on the window's root whose "Add" builds the lap
// table from the dialog's state and places it at the menu's anchor. Kinds without a dialog of
// their own open nothing, so the page's add entries stay usable.

#include <optional>

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-desk/page/add_table_dialog.hpp"
#include "kelvanor-desk/page/page_actions.hpp"

namespace kelvanor::desk {

// Installs the hook through which the page opens its add dialogs.
void install_page_add_dialogs(kui::App& app);

// The lap table the dialog describes: its name (blank: none, so the table is shown under its
// default title), its lap scope and one metric per entry, each its channel with its
// aggregation. None while the dialog is incomplete.
std::optional<application::records::workspace_document::PersistedTelemetryWidget>
table_widget_from_dialog(const AddTableDialogState& state, const kui::App& app);

}  // namespace kelvanor::desk
