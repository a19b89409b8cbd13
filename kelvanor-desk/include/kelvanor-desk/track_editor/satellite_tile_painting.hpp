#pragma once
// Satellite tiles painted beneath a map. Each tile is kept as an image of its size on screen,
// made on the background pool: a pan only moves the kept images, and while a zoom has a new one
// made the tile's last image is shown stretched over its new place. A tile without any image yet
// shows a moment later, as a tile that has just arrived does.

#include <vector>

#include "kelvanor-desk/track_editor/satellite_layer.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk {

void paint_satellite_tiles(kui::Window& window, const std::vector<SatelliteLayer::DrawItem>& items);

// Tiles placed for a map seen upright, turned clockwise by `degrees` about `pivot` onto a map
// that is drawn turned. They are painted together as one image of `bounds`, kept while the
// tiles, their places and the turn stay the same, so a frame that only moves the cursor turns
// nothing again.
void paint_turned_satellite_tiles(kui::Window& window,
                                  const std::vector<SatelliteLayer::DrawItem>& items,
                                  kui::Bounds bounds, float degrees, kui::Point pivot);

}  // namespace kelvanor::desk
