#pragma once
// The keyboard focus ring of a kit control: a thin outline that follows the control's corners at
// a small distance outside it, added as the control's last child.

#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"

namespace orsolt::ui {

kui::Div with_focus_ring(kui::Div element, bool visible, float extra_distance, kui::Window& window,
                         kui::App& app);

}  // namespace orsolt::ui
