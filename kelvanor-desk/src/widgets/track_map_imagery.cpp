/*
 * Describes one map panel to the satellite layer as a view, then paints in the same call the tiles
 * the layer prepares for it.
 */
#include "widgets/track_map_imagery.hpp"

#include "kelvanor-desk/track_editor/satellite_layer.hpp"
#include "kelvanor-desk/track_editor/satellite_tile_painting.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

void paint_map_imagery(SatelliteLayer& layer, const telemetry::LocalFrame& plane,
                       const MapTransform& transform, kui::Bounds bounds,
                       std::function<void()> arrived, kui::Window& window, kui::App& app) {
    // Both conversions come from the same transform, so a point taken to the screen and back lands
    // where it started. Each lambda holds its own copy, so the view does not depend on the
    // caller's reference.
    const SatelliteLayer::View view{.origin = plane.origin,
                                    .bounds = bounds,
                                    .scale_factor = window.scale_factor(),
                                    .to_screen =
                                        [transform](double east, double north) {
                                            return transform.to_screen({east, north});
                                        },
                                    .to_local =
                                        [transform](kui::Point at) {
                                            const Vec2 p = transform.to_map(at);
                                            return telemetry::LocalPoint{p.x, p.y};
                                        }};
    // The callback is moved into prepare and must not be used here afterwards.
    paint_satellite_tiles(window, layer.prepare(view, app, std::move(arrived)));
}

}  // namespace kelvanor::desk::widgets
