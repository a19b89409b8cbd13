#pragma once
// A palette's title in the palette select: a painted swatch of the palette beside its name; and
// the strip of a palette's cells that the palette choice of the settings shows.

#include "kelvanor-desk/widgets/track_map_palette.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/shared_string.hpp"

namespace kelvanor::desk::widgets {

kui::AnyElement palette_title_element(TrackMapPalette palette, kui::SharedString name);

// One cell 4/14 rem wide and 10/14 rem high per position i from `start` below `end`, appended to
// `container` in order, each the palette's colour (inverted or not) at i of `end`: the first
// cell of 0 to 16 shows the palette's low end.
void render_palette_preview(TrackMapPalette palette, bool inverted, std::size_t start,
                            std::size_t end, kui::Div& container);

}  // namespace kelvanor::desk::widgets
