/*
 * Turns the progress of a chevron's animation into a rotation of its icon.
 */
#include "kelvanor-desk/page/animation_steps.hpp"

#include <algorithm>

namespace kelvanor::desk {

// Halfway from 0 to 90 degrees, t = 0.5 gives 45 degrees, or about 0.785 radians. A t outside 0 to
// 1 is not clamped and turns past the ends.
float chevron_rotation_radians(float start_degrees, float end_degrees, float t) {
    const float angle = (end_degrees - start_degrees) * t + start_degrees;
    return angle / 360.0F * 3.1415927F * 2.0F;
}

std::function<kui::Svg(kui::Svg, float)> chevron_rotation_step(float start_degrees,
                                                               float end_degrees) {
    return [start_degrees, end_degrees](kui::Svg icon, float t) {
        return std::move(icon).rotate(chevron_rotation_radians(start_degrees, end_degrees, t));
    };
}

}  // namespace kelvanor::desk
