// The samples that the kit's other modules add to the design gallery. Each module adds its own
// with add_gallery_sample(app, <section>, <factory>) in this function:
//   Buttons               buttons, icon buttons, the loading button
//   Fields                text fields, the number input, the multi-selection comboboxes
//   Selection controls    checkboxes, radios and switches (Gallery::checkbox_checked, switch_on
//                         and radio_selected hold the interactive ones)
//   Sliders and progress  the three sliders, the spinner and the progress bars
//   Menus and floating    the dropdown menu, the right-click menu area, the popover, the avatars
//   Calendar              the calendar beside the typography panel
//   Lua editor            the code editor
#include "gallery/gallery_samples.hpp"

#include "orsolt-ui/gallery/gallery.hpp"

namespace orsolt::ui {

void add_kit_gallery_samples(kui::App& app) {
    add_control_gallery_samples(app);
    add_selection_gallery_samples(app);
}

}  // namespace orsolt::ui
