#pragma once
// Qt's input events in the framework's terms.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <optional>

#include "ui-framework/input_events.hpp"
#include "ui-framework/keystroke.hpp"

namespace kui::detail {

Modifiers modifiers_of(Qt::KeyboardModifiers m);
std::optional<MouseButton> mouse_button_of(Qt::MouseButton b);
// Nothing for keys a keystroke cannot name (a lone modifier key, say).
std::optional<Keystroke> keystroke_of(const QKeyEvent& event);
ScrollDelta scroll_delta_of(const QWheelEvent& event);

}  // namespace kui::detail
