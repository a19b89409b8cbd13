#pragma once
// The select's field and, while open, its popup of choices: the field shows the committed
// choice (or the placeholder), opens on click, enter or the arrows, and closes on escape. The
// popup here is a plain column of rows; the kit's list component draws a richer one.

#include "orsolt-ui/select/select_state.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/shared_string.hpp"

namespace orsolt::ui {

struct SelectElement {
    kui::Entity<SelectState> state;
    kui::ElementId id;
    kui::SharedString placeholder = "Select";
    bool disabled = false;

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

}  // namespace orsolt::ui
