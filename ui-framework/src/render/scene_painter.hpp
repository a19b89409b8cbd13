#pragma once

#include <QPainter>

#include "render/render_caches.hpp"
#include "ui-framework/scene.hpp"

namespace kui {
class SvgRenderer;
}

namespace kui::detail {

// Paints a display list in logical pixels; `scale` is the device pixels per logical pixel of the
// target (the painter is already scaled by it).
void paint_scene(QPainter& painter, const Scene& scene, float scale, RenderCaches& caches,
                 SvgRenderer& svgs);

}  // namespace kui::detail
