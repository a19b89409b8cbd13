#pragma once
// The combobox as a view places it every frame: a box with the key context "Combobox" that
// routes up, down, enter and escape to the state and holds the field (a label, chips or the
// placeholder, and a chevron or a clear button) and, while open, the popup with the list.

#include "orsolt-ui/combobox/combobox_state.hpp"

#include "ui-framework/div.hpp"

namespace orsolt::ui {

struct Combobox {
    kui::Entity<ComboboxState> state;
    std::optional<kui::ElementId> id = std::nullopt;  // none: ("multi-combo-box", the state's id)
    ComboboxOptions options = {};

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

// One chosen item of a combobox with several choices: a small rounded label, cut with an
// ellipsis when long, whose tooltip shows it whole.
kui::Div selection_chip(std::size_t index, const kui::SharedString& label, bool disabled);

}  // namespace orsolt::ui
