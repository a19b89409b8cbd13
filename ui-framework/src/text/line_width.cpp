/*
 * Measures text set in one font by shaping it as a single run and reading the width.
 */
#include "ui-framework/line_width.hpp"

#include <span>

#include "ui-framework/text_system.hpp"

namespace kui {

Pixels line_width(TextSystem& text_system, std::string_view text, const Font& font,
                  Pixels font_size) {
    if (text.empty())
        return 0;
    // The colour is a filler: shaping reads only font and length.
    const TextRun run{.len = text.size(),
                      .font = font,
                      .color = black(),
                      .underline = false,
                      .underline_color = std::nullopt};
    return text_system.shape_line(text, font_size, std::span(&run, 1)).width();
}

}  // namespace kui
