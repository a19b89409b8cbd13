#pragma once
// A settings field that picks one colour out of a short palette: one swatch per colour, the
// chosen one outlined. A choice is a position in the palette, handed to the owner's handler;
// the owner decides what the position means. A selected position outside the palette (a value
// from a saved file the palette cannot show) outlines no swatch and is kept until the user
// chooses another.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui-framework/color.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

using ColorChoice = std::function<void(std::size_t position, kui::Window&, kui::App&)>;

struct ColorChoices {
    std::vector<kui::Hsla> colors;
    std::size_t selected = 0;
    ColorChoice on_choose;
};

// The axis grid palette: the theme's "divider" colour, then the nine lap colours of the active
// colour-vision mode; the selected position is the axis's colour index.
ColorChoices axis_color_choices(std::size_t selected, ColorChoice on_choose);
// The reference line palette: the theme's "support" grey for a line without colour, then the
// nine lap colours; the selected position is the line's colour index + 1, or 0 without one.
ColorChoices reference_line_color_choices(std::size_t selected, ColorChoice on_choose);

// The field is the element `id`; swatch k is "{id}-{k}", heard as "Color {k + 1}". A field that
// is not interactive shows the palette and takes no choice.
kui::AnyElement color_picker_field(ColorChoices choices, const std::string& id, bool interactive);

}  // namespace kelvanor::desk
