#pragma once
// Hover and pressed looks of the kit's controls. Each setter installs a fresh look holding only
// its own properties, replacing the one installed before.

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/color.hpp"
#include "ui-framework/div.hpp"

namespace orsolt::ui {

// Text, number and combobox fields: the border lights up.
kui::Div field_hover(kui::Div element);
kui::Div checkbox_hover(kui::Div element);
kui::Div radio_hover(kui::Div element);
kui::Div list_row_hover(kui::Div element);
// Window-control buttons of the title bar take their colours from the caller.
kui::Div window_control_hover(kui::Div element, kui::Hsla background, kui::Hsla text);
kui::Div window_control_pressed(kui::Div element, kui::Hsla background, kui::Hsla text);
kui::Div button_hover(kui::Div element, const design::ButtonVariant& variant, bool outline);
kui::Div button_pressed(kui::Div element, const design::ButtonVariant& variant, bool outline);

}  // namespace orsolt::ui
