#include "kelvanor-desk/track_editor/satellite_map_imagery.hpp"

#include "kelvanor-desk/track_editor/satellite_layer.hpp"
#include "kelvanor-desk/track_editor/satellite_tile_painting.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvanor::desk {

namespace {

using widgets::MapTransform;
using widgets::Vec2;

// The box that holds `bounds` turned clockwise on screen by `degrees` about `pivot`.
kui::Bounds turned_box(kui::Bounds bounds, double degrees, kui::Point pivot) {
    float left = std::numeric_limits<float>::infinity();
    float top = left;
    float right = -left;
    float bottom = -left;
    for (const kui::Point corner :
         {bounds.origin, bounds.top_right(), bounds.bottom_left(), bounds.bottom_right()}) {
        // Screen y runs down: a turn clockwise on screen is the map plane's turn with y flipped.
        const Vec2 turned =
            widgets::turned_by({corner.x - pivot.x, -(corner.y - pivot.y)}, degrees);
        const float x = pivot.x + static_cast<float>(turned.x);
        const float y = pivot.y - static_cast<float>(turned.y);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    return {{left, top}, {right - left, bottom - top}};
}

// An unturned transform as its matrix: x grows east and screen y runs down as north grows.
widgets::MapAffine upright_affine(const MapTransform& upright) {
    const double k = upright.scale;
    return {.a = static_cast<float>(k),
            .b = 0.0F,
            .c = 0.0F,
            .d = static_cast<float>(-k),
            .tx = static_cast<float>(upright.screen_centre.x - upright.map_centre.x * k),
            .ty = static_cast<float>(upright.screen_centre.y + upright.map_centre.y * k)};
}

}  // namespace

void paint_map_imagery(SatelliteLayer& layer, telemetry::Point origin,
                       const MapTransform& transform, kui::Bounds bounds,
                       std::function<void()> arrived, kui::Window& window, kui::App& app) {
    // Tiles lie upright: the layer is asked for the map as it would lie unturned, over all that
    // the turned panel shows of it, and its tiles are then turned with the map about its centre.
    const double degrees = std::isfinite(transform.rotation_deg) ? transform.rotation_deg : 0.0;
    MapTransform upright = transform;
    upright.rotation_deg = 0.0;
    const kui::Point pivot = transform.screen_centre;
    const SatelliteLayer::View view{
        .origin = origin,
        .bounds = degrees == 0.0 ? bounds : turned_box(bounds, -degrees, pivot),
        .scale_factor = window.scale_factor(),
        .to_screen = upright_affine(upright),
        .to_local = [upright](kui::Point at) {
            const Vec2 p = upright.to_map(at);
            return telemetry::LocalPoint{p.x, p.y};
        }};
    const auto items = layer.prepare(view, app, std::move(arrived));
    if (degrees == 0.0)
        paint_satellite_tiles(window, items);
    else
        paint_turned_satellite_tiles(window, items, bounds, static_cast<float>(degrees), pivot);
}

}  // namespace kelvanor::desk
