#pragma once
// Two rows that settings lists and filter editors share. A card row puts a label that may shrink
// to nothing beside a control box 140 wide and a trailing element (a row's remove button). A
// setting row puts a label in the support colour at the left and, in a column 280 wide (at most
// 72 % of the row, never narrower than 120), a control and a text input 120 wide at the right;
// the input is disabled when asked (a bound whose switch is off).

#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"

#include <string>

namespace kelvanor::desk::settings_form {

kui::Div settings_card_row(kui::AnyElement label, kui::AnyElement control,
                           kui::AnyElement trailing);

kui::Div setting_row(std::string label, kui::AnyElement control,
                     const kui::Entity<orsolt::ui::InputState>& input, bool input_disabled,
                     kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk::settings_form
