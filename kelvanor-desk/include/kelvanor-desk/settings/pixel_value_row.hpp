#pragma once
// A line-width setting of the track map's settings panel: its slider followed by the current
// width in pixels ("1.5 px").

#include <string>

#include "ui-framework/color.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

// The width with two decimals, trailing zeros and a trailing point removed: 1.5 gives "1.5",
// 2 gives "2", 0.999 gives "1", 10 stays "10".
std::string pixel_value_text(float value);

// A row of the slider and "{value} px" in the T1 text role and the given colour.
kui::AnyElement render_pixel_value_row(kui::AnyElement slider, float value, kui::Hsla colour);

}  // namespace kelvanor::desk
