#pragma once
// The select as a view places it every frame: a box with the key context "Select" that routes
// up, down, enter and escape to the state, holding the field (the highlighted choice or the
// placeholder, and a chevron or a clear button) and, while open, the popup with the list of
// choices. The state takes the element's settings at each render.

#include "orsolt-ui/select/select_state.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/shared_string.hpp"

namespace orsolt::ui {

struct SelectElement {
    kui::Entity<SelectState> state;
    kui::ElementId id;
    std::optional<kui::SharedString> placeholder = std::nullopt;  // none: "Please select"
    bool disabled = false;
    kui::StyleRefinement style = {};  // over the field's own
    SizeStep size = {};
    std::optional<kui::SharedString> search_placeholder = std::nullopt;
    std::optional<kui::Length> menu_width = std::nullopt;
    kui::Length menu_max_height = kui::Length(kui::rems(picker_menu_max_height_rems));
    bool cleanable = false;
    bool appearance = true;
    std::shared_ptr<const Icon> icon = nullptr;  // none: the chevron
    EmptyRenderer empty = nullptr;               // kept by the state until another is given

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

}  // namespace orsolt::ui
