#pragma once
// The divider between two panels: a 1/14 rem line with a grab area of 4/14 rem on each side,
// straddling the leading edge of the panel that holds it. Pressing and moving it starts a drag
// that resizes the panel in front of it; the line shows in "primary" while pressed.

#include "orsolt-ui/resizable/resizable_state.hpp"

#include "ui-framework/entity.hpp"
#include "ui-framework/into_element.hpp"

namespace orsolt::ui {

// The drag's payload; it carries nothing.
struct DragPanel {};

// `front` is the index of the panel in front of the divider.
kui::AnyElement resize_handle(std::size_t front, kui::Axis axis, bool show_line,
                              const kui::Entity<ResizableState>& state, kui::Window& window,
                              kui::App& app);

}  // namespace orsolt::ui
