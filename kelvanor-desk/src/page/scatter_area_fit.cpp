/*
 * Fits the largest area of a given aspect ratio into the bounds and centers it there.
 */
#include "kelvanor-desk/page/scatter_area_fit.hpp"

namespace kelvanor::desk {

using application::records::widgets::ScatterAspectRatio;

kui::Bounds fit_scatter_area(kui::Bounds bounds, ScatterAspectRatio aspect) {
    float ratio = 1.0F;
    switch (aspect) {
        case ScatterAspectRatio::fill:
            return bounds;
        case ScatterAspectRatio::square:
            ratio = 1.0F;
            break;
        case ScatterAspectRatio::four_three:
            ratio = 4.0F / 3.0F;
            break;
        case ScatterAspectRatio::sixteen_nine:
            ratio = 16.0F / 9.0F;
            break;
    }
    const float w = bounds.size.width;
    const float h = bounds.size.height;
    // Guards the divisions below; the negated form also catches NaN.
    if (!(w > 0.0F) || !(h > 0.0F))
        return bounds;
    // Too wide means the height decides: 400 x 100 as a square gives 100 x 100, moved right by
    // 150.
    const kui::Size fitted = w / h > ratio ? kui::Size{h * ratio, h} : kui::Size{w, w / ratio};
    return {
        {bounds.origin.x + (w - fitted.width) * 0.5F, bounds.origin.y + (h - fitted.height) * 0.5F},
        fitted};
}

}  // namespace kelvanor::desk
