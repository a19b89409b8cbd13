#pragma once

#include <QImage>

#include "render/render_caches.hpp"
#include "ui-framework/geometry.hpp"

namespace kui::detail {

// How far a blur spreads past the box, in logical pixels.
inline float blur_margin(float blur_radius) {
    return blur_radius * 1.5f;
}

// The coverage of a rounded box blurred by `blur_radius`, with blur_margin on every side, at
// device resolution; cached by shape, so a shadow repeated on many boxes is blurred once.
QImage blurred_box_mask(Size box, Corners<Pixels> radii, float blur_radius, float scale,
                        RenderCaches& caches);

}  // namespace kui::detail
