#pragma once
// The menus that add rows and widgets to a telemetry page.

#include <memory>
#include <optional>

#include "orsolt-ui/menu/popup_menu.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

struct TelemetryPage;

// The "Add Row" button of the page, or of its side column (`in_column`), with the add-row menu
// hanging under it: "Plot row", "Widget row" and "Preconfigured widgets". While the menu is open
// `hold` is set, so the button stays shown where it otherwise shows only near the pointer.
kui::Div add_row_dropdown(kui::ElementId id, kui::WeakEntity<TelemetryPage> page, bool in_column,
                          std::weak_ptr<bool> hold, kui::Window& window, kui::App& app);

// The entries of a widget row's "Add Widget" menu: the eight widget kinds ("Value", "Events",
// "Table", "Histogram", "Scatter Plot", "Track Map", "Stint trace", "Lap trend"), each added to
// `row`, then a separator and the submenu "Preconfigured widgets". A page closed while the menu
// is open ignores the entries.
orsolt::ui::PopupMenu add_widget_menu_entries(orsolt::ui::PopupMenu menu,
                                              kui::WeakEntity<TelemetryPage> page,
                                              kui::EntityId row);

}  // namespace kelvanor::desk
