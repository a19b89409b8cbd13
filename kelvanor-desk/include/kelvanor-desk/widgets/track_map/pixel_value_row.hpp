#pragma once
// A line-width setting as its slider followed by the width it stands at, "1.5 px".

#include <string>

#include "ui-framework/color.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace orsolt::ui {
class SliderState;
}  // namespace orsolt::ui

namespace kelvanor::desk {

// `value` with two decimals, its trailing zeros and then a bare point removed: 1.5 -> "1.5",
// 2 -> "2", 10 -> "10" (the point stops the removal), 0.999 -> "1", -0.001 -> "-0".
std::string pixel_value_text(float value);

// The slider in the settings form's slider box, then "{value} px" in the T1 role and `colour`.
// `value` is read once, when the row is built.
kui::AnyElement render_pixel_value_row(const kui::Entity<orsolt::ui::SliderState>& slider,
                                       float value, kui::Hsla colour, kui::Window& window,
                                       kui::App& app);

}  // namespace kelvanor::desk
