#pragma once
// The small controls at the right end of a field (a clear button, a magnifier glyph) share one
// footprint per field size, so the actions of fields of one size line up whatever they hold.

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/styled/size_step.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"

namespace orsolt::ui {

// The slot itself: neither growing nor shrinking, its one child centred; 20 x 12 px for an
// extra-small field and 32 x 20 px for any other size (default tokens).
kui::Div field_action_slot(SizeStep field_size);
kui::Div field_action_button(kui::AnyElement button, SizeStep field_size);
// An icon without a size of its own is sized by the field; it is drawn in the foreground
// colour, or the disabled one.
kui::Div field_action_icon_button(Icon icon, SizeStep field_size, bool disabled,
                                  kui::Window& window, kui::App& app);
// The kit's clear button (id "clean", the "icons/circle-x.svg" glyph, skipped by Tab) without a
// click handler, on a transparent background that shows the kit's hover and pressed looks: the
// caller adds a handler, draws it and places it with field_action_button.
Button input_clear_button();

}  // namespace orsolt::ui
