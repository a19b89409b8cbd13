#pragma once
// The width of a text set on one line in one font, shaped by the text system exactly as it is
// drawn: the measure with which views size boxes and columns to the texts they show.

#include <string_view>

#include "ui-framework/geometry.hpp"
#include "ui-framework/text_style.hpp"

namespace kui {

class TextSystem;

// The width in pixels; 0 for the empty text, which is not shaped.
Pixels line_width(TextSystem& text_system, std::string_view text, const Font& font,
                  Pixels font_size);

}  // namespace kui
