#pragma once
// Satellite imagery beneath a map panel: the tiles that cover what the panel shows, placed
// through the map's own transform, so that what the map draws lies on the ground it stands for.
// Tiles still missing are asked for in the background and `arrived` runs on the UI thread when
// one comes in. On a turned map the tiles turn with it.

#include <functional>

#include "kelvanor-desk/widgets/track_map/track_map_viewport.hpp"
#include "telemetry-lib/laps/geo_math.hpp"
#include "ui-framework/geometry.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

class SatelliteLayer;

// `origin`: the point of the earth the map's metres count from; `transform`: how the panel
// `bounds` draws those metres.
void paint_map_imagery(SatelliteLayer& layer, telemetry::Point origin,
                       const widgets::MapTransform& transform, kui::Bounds bounds,
                       std::function<void()> arrived, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
