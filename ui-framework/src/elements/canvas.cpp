/*
 * Lays out a childless box from its style alone and leaves prepainting and painting to callbacks,
 * skipping either one that is not set.
 */
#include "ui-framework/canvas.hpp"

#include "ui-framework/window.hpp"

namespace kui {

LayoutId Canvas::request_layout(Window& window, App&) {
    return window.request_layout(refined(Style{}, style_), {});
}

void Canvas::prepaint(Bounds bounds, Window& window, App& app) {
    if (prepaint_)
        prepaint_(bounds, window, app);
}

void Canvas::paint(Bounds bounds, Window& window, App& app) {
    if (paint_)
        paint_(bounds, window, app);
}

}  // namespace kui
