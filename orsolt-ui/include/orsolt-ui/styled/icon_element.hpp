#pragma once
// The kit's square icon element: an SVG of the compact glyph size with no picture yet; the
// caller sets the path and may set another size and colour.

#include "ui-framework/svg.hpp"

namespace orsolt::ui {

kui::Svg kit_icon_element();

}  // namespace orsolt::ui
