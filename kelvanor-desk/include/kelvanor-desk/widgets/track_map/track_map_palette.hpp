#pragma once
// The track map's palettes: a colour for each of `count` equal slots along a value scale, low to
// high. The channel colouring uses 48 slots per lap; `inverted` reads the scale backwards.

#include <cstddef>
#include <cstdint>

#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "ui-framework/color.hpp"

namespace kelvanor::desk::widgets {

using application::records::widgets::TrackMapPalette;

// The colour-vision modes of the design tokens; two palettes change with them.
enum class ColourVision : std::uint8_t { standard, red_green, blue_yellow };

inline constexpr std::size_t palette_buckets = 48;

// The person's colour vision as the design tokens hold it now.
ColourVision active_colour_vision();

// Slot `index` of `count`; a count below 2 gives the middle colour.
kui::Hsla palette_color(TrackMapPalette palette, bool inverted, std::size_t index,
                        std::size_t count, ColourVision vision = ColourVision::standard);

}  // namespace kelvanor::desk::widgets
