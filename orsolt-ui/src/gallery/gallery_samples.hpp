#pragma once
// The kit's own samples, added to the gallery by add_kit_gallery_samples, one call per family.

#include "ui-framework/app.hpp"

namespace orsolt::ui {

// Button icons and looks, the sliders, the progress bars and spinner, and the popover.
void add_control_gallery_samples(kui::App& app);
// The check boxes, switches and radio buttons.
void add_selection_gallery_samples(kui::App& app);

}  // namespace orsolt::ui
