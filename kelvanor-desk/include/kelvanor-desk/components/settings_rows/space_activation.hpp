#pragma once
// Keyboard activation of a settings navigation row: the space key on the focused row runs the
// row's activation exactly as a click does, and goes no further. Modifiers are not looked at and
// a held space repeats; every other key (enter among them) passes untouched.
//
// The framework ties a focus handle to an element for key dispatch but never moves the focus on
// a press, so a row that should answer the space key after a click takes the focus itself on the
// press (`focus_on_press`).

#include <functional>

#include "ui-framework/focus.hpp"
#include "ui-framework/input_events.hpp"
#include "ui-framework/interactivity.hpp"
#include "ui-framework/keystroke.hpp"

namespace kelvanor::desk {

using RowActivation = std::function<void(kui::Window&, kui::App&)>;

bool is_space_activation(const kui::KeyDownEvent& event);

// The row's key-down listener (bubble phase): on space, `activate`, then the key is stopped.
kui::KeyHandler space_activates(RowActivation activate);

// The row's left-press listener: the row's handle takes the focus.
kui::MouseHandler<kui::MouseDownEvent> focus_on_press(kui::FocusHandle handle);

}  // namespace kelvanor::desk
