#pragma once
// What a map's cached strokes were built for: the viewport's world-to-unit transform, the canvas
// as laid out, the window's scale factor and rem size, and the colour-vision mode their colours
// were resolved in. Equal keys (exactly) draw the same strokes, so a frame with an equal key
// repaints the strokes it has.

#include <array>

#include "kelvanor-desk/widgets/track_map/track_map_viewport.hpp"
#include "ui-framework/geometry.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk {

struct MapPaintKey {
    std::array<float, 6> transform{};
    kui::Bounds canvas{};
    float scale_factor = 0.0F;
    float rem_size = 0.0F;
    unsigned colour_vision = 0;
    friend bool operator==(const MapPaintKey&, const MapPaintKey&) = default;
};

MapPaintKey map_paint_key(const widgets::TrackMapViewport& viewport, kui::Bounds canvas,
                          const kui::Window& window);

}  // namespace kelvanor::desk
