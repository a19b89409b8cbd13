#pragma once
// Satellite imagery beneath one panel of a track map: the tiles that cover what the panel shows,
// placed through the map's own plane and transform, so that the laps lie on the ground they
// were driven on. Tiles still missing are asked for in the background and `arrived` runs on the
// UI thread when one comes in. On a turned map the tiles turn with it.

#include <functional>

#include "kelvanor-desk/widgets/track_map_geometry.hpp"
#include "ui-framework/geometry.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {
class SatelliteLayer;
}

namespace kelvanor::desk::widgets {

void paint_map_imagery(SatelliteLayer& layer, const telemetry::LocalFrame& plane,
                       const MapTransform& transform, kui::Bounds bounds,
                       std::function<void()> arrived, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk::widgets
