/*
 * Converts a line's centre and design width to whole device pixels, never thinner than one, using
 * a scale of 1 when the given factor is not positive and finite.
 */
#include "kelvanor-desk/axis/device_pixel_line.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk::axis {

namespace {
constexpr float design_root_size = 14.0F;
}

DevicePixelLine snap_line(float position, float design_width, float rem, float scale_factor) {
    const float sf = scale_factor > 0.0F && std::isfinite(scale_factor) ? scale_factor : 1.0F;
    const float thickness = std::max(1.0F, std::round(design_width * rem / design_root_size * sf));
    // At scale 2, a line centred on 10 and 3 pixels thick starts at round(20 - 1.5) = 19.
    const float start = std::round(position * sf - thickness / 2.0F);
    return {.thickness_px = thickness, .start_px = start, .scale_factor = sf};
}

}  // namespace kelvanor::desk::axis
