#pragma once
// The open add-row menu of a page: where it hangs, which container it adds to, and its hold on
// the keyboard. While it is open the page keeps its "Add Row" control shown.

#include <memory>
#include <optional>

#include "orsolt-ui/menu/popup_menu.hpp"
#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

struct TelemetryPage;

struct AddRowMenu {
    std::shared_ptr<orsolt::ui::PopupMenuNavigation> navigation;
    std::optional<kui::EntityId> anchor;
    bool in_column = false;
    kui::Point at{};
};

// The menu's three entries, "Plot row", "Widget row" and "Preconfigured widgets", for the page.
orsolt::ui::PopupMenu add_row_menu_entries(orsolt::ui::PopupMenu menu,
                                           kui::WeakEntity<TelemetryPage> page,
                                           std::optional<kui::EntityId> anchor, bool in_column);

// The entries of a widget row's "Add Widget" menu: the eight widget kinds ("Value", "Events",
// "Table", "Histogram", "Scatter Plot", "Track Map", "Stint trace", "Lap trend"), each added to
// `row`, then a separator and the submenu "Preconfigured widgets". A page closed while the menu
// is open ignores the entries.
orsolt::ui::PopupMenu add_widget_menu_entries(orsolt::ui::PopupMenu menu,
                                              kui::WeakEntity<TelemetryPage> page,
                                              kui::EntityId row);

}  // namespace kelvanor::desk
