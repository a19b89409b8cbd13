#pragma once
// A palette's title in the palette select: a painted swatch of the palette beside its name.

#include "kelvanor-desk/widgets/track_map_palette.hpp"

#include "ui-framework/element.hpp"
#include "ui-framework/shared_string.hpp"

namespace kelvanor::desk::widgets {

kui::AnyElement palette_title_element(TrackMapPalette palette, kui::SharedString name);

}  // namespace kelvanor::desk::widgets
