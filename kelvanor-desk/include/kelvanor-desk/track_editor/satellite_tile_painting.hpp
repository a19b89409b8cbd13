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

}  // namespace kelvanor::desk
