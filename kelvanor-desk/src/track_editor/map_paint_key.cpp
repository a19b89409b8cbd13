/*
 * Gathers the view transform, canvas bounds, scale factor, rem size and colour vision setting that
 * a painted map depends on into one value, so that a change in one of them shows up as a different
 * key.
 */
#include "kelvanor-desk/track_editor/map_paint_key.hpp"

#include "orsolt-ui/design/token_sets.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

MapPaintKey map_paint_key(const widgets::TrackMapViewport& viewport, kui::Bounds canvas,
                          const kui::Window& window) {
    const widgets::MapAffine t = viewport.world_to_unit();
    return {.transform = {t.a, t.b, t.c, t.d, t.tx, t.ty},
            .canvas = canvas,
            .scale_factor = window.scale_factor(),
            .rem_size = window.rem_size(),
            .colour_vision = orsolt::ui::design::color_vision_index()};
}

}  // namespace kelvanor::desk
