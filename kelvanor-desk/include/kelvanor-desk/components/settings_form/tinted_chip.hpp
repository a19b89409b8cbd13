#pragma once
// A pill tinted by a colour: a 1 px border in the colour and a background of the palette's
// panel colour laid nearly opaque over the colour at half strength, so the tint shows through
// on light and dark themes alike. The caller adds the children.

#include "ui-framework/color.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk::settings_form {

// The chip's background: the panel colour at 95 % over `colour` at 50 %, mixed in RGB by the
// panel's opacity, drawn at 95 %.
kui::Hsla tinted_chip_background(kui::Hsla colour, kui::Hsla panel);

kui::Div tinted_chip(kui::Hsla colour);

}  // namespace kelvanor::desk::settings_form
