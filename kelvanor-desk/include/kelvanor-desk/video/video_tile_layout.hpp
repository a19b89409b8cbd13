#pragma once
// Where the video panel's tiles go in its area: side by side in one row or stacked in one
// column, whichever arrangement's shape lies nearer the area's, so that the pictures fill it as
// well as their proportions allow; one lap shown full screen is fitted whole and centred.

#include <span>

#include "ui-framework/element_id.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk {

// The box that holds the tiles, and how they are arranged in it.
struct VideoTileBox {
    float width = 0.0F;
    float height = 0.0F;
    bool row = false;  // side by side; else stacked in a column
};

// Lengths are logical pixels; `unit` is the window's root size over 14 (the gaps and padding
// are 8 and 4 units), `device_pixel` one device pixel. `aspects` are the tiles' width over
// height in their order; an aspect that is not a positive number makes the stacked shape 16:9.
// No tile gives the whole area.
VideoTileBox grid_tile_box(std::span<const float> aspects, float area_width, float area_height,
                           float unit);
// The one tile's aspect fitted into the area widened by a device pixel (no seam at its edges).
VideoTileBox full_screen_tile_box(float aspect, float area_width, float area_height,
                                  float device_pixel);

// A tile's element id, "video-" and the lap's entity id in its debugging form: a tile keeps its
// element state while the laps change places (another lap highlighted comes first).
kui::ElementId video_tile_id(kui::EntityId lap);

}  // namespace kelvanor::desk
