#pragma once
// The kit's own samples, added to the gallery by add_kit_gallery_samples, one call per family.

#include "ui-framework/app.hpp"

namespace orsolt::ui {

// Button icons and looks, the progress bars and spinner, the popover and the sheet.
void add_control_gallery_samples(kui::App& app);
// The check boxes, switches and radio buttons.
void add_selection_gallery_samples(kui::App& app);
// The searchable list, its item rows, and the scroll areas with their scrollbars.
void add_list_gallery_samples(kui::App& app);
// Resizable panels, tables and page tabs, the title bar, and the hover, drop and section looks.
void add_layout_gallery_samples(kui::App& app);

}  // namespace orsolt::ui
