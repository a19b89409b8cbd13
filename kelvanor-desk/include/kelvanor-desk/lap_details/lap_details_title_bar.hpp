#pragma once
// The lap details table's title bar: "Lap details" in the dialog title style, then the icon
// buttons "lap-details-settings" (opens the settings, after the click, over the window, scrolled
// as the table is) and "lap-details-close" (closes the table).

#include "kelvanor-desk/lap_details/lap_details_table.hpp"

#include "ui-framework/div.hpp"

namespace kelvanor::desk {

kui::Div lap_details_title_bar(kui::WeakEntity<LapDetailsTable> table,
                               kui::WeakEntity<FilesPanel> panel, float scroll_x_px,
                               kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
