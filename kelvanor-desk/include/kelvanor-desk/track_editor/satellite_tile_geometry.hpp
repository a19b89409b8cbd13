#pragma once
// Where a satellite tile lands in a map view. The map areas clip their tiles to their rounded
// corners themselves (a rounded content mask), so no outline is cut up here.

#include <cstdint>

#include "kelvanor-desk/widgets/track_map/track_map_viewport.hpp"
#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

// A Web Mercator tile: 2^zoom tiles per side, x growing eastward and y southward.
struct TileCoordinate {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint8_t zoom = 0;
};

// The rectangle the tile covers in the view (the map's own transform takes local metres to view
// coordinates), its edges snapped to whole device pixels.
kui::Bounds tile_view_rect(const TileCoordinate& tile, double reference_latitude,
                           double reference_longitude, const widgets::MapAffine& transform,
                           float scale_factor);

}  // namespace kelvanor::desk
