#pragma once
// The simple colour picker: the current colour as a small round swatch (the colour button) that
// opens a popover with one tile per palette colour; picking a tile hands its position to the
// owner's handler and closes the popover. The picker has no palette of its own: the owner passes
// its palette and its current choice every frame, and decides what a position means. A current
// position outside the palette (a value from a saved file the palette cannot show) shows the
// theme's "secondary" colour and is kept until the user picks another. Where the colour only has
// to be shown, the button is drawn alone.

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

// The palette of a selected lap: the nine lap colours of the active colour-vision mode; the
// selected position is the lap's colour index.
ColorChoices lap_color_choices(std::size_t selected, ColorChoice on_choose);

// The swatch that shows a colour: a 20 px box holding an 8 px dot, ringed in the "foreground"
// colour when highlighted or while its picker is open. Heard as "Choose color".
struct ColorButton {
    kui::Hsla color;
    bool highlighted = false;
    bool interactive = false;
    bool open = false;

    kui::AnyElement render() const;
};

// The colour the picker's button shows: the selected palette colour, else "secondary".
kui::Hsla shown_color(const ColorChoices& choices);

// The picker under the element id `id`; palette tile k is heard as "Color {k + 1}". A picker
// that is not interactive is its button alone and takes no choice.
kui::AnyElement color_picker_field(ColorChoices choices, const std::string& id, bool interactive,
                                   kui::Window& window, kui::App& app, bool highlighted = false);

}  // namespace kelvanor::desk
