#pragma once
// A palette as the palette select shows it, for each of its items and for the current choice: a
// strip of the palette's colours (inverted or not) taking the row's width, then its name.

#include "kelvanor-desk/widgets/track_map/track_map_palette.hpp"

#include "ui-framework/element.hpp"

namespace kelvanor::desk::widgets {

// A full-width row, 8 px between its children: a strip of 16 cells coloured at 16 positions along
// the palette, with 3 px corners and a 1 px border in black at 22 %, then the palette's display
// label in T1.
kui::AnyElement render_palette_option(TrackMapPalette palette, bool inverted);

}  // namespace kelvanor::desk::widgets
