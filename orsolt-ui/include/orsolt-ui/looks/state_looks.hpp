#pragma once
// Hover and pressed looks of the kit's controls. Each setter installs a fresh look holding only
// its own properties, replacing the one installed before.

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/shared_string.hpp"

namespace orsolt::ui {

// Text, number and combobox fields: the border lights up.
kui::Div field_hover(kui::Div element);
// A tab of a tab bar: the theme's hover colour behind it.
kui::Div tab_hover(kui::Div element, const kui::App& app);
kui::Div list_row_hover(kui::Div element);
kui::Div button_hover(kui::Div element, const design::ButtonVariant& variant, bool outline);
kui::Div button_pressed(kui::Div element, const design::ButtonVariant& variant, bool outline);

// The tooltip the title bar (its title) and the combobox (its chips) attach: a new kit tooltip
// with a copy of the text at every showing.
kui::TooltipBuilder text_tooltip(kui::SharedString text);

}  // namespace orsolt::ui
