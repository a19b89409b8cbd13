#pragma once
// Small pieces that views of the program share so every user gets the same motion: the easing
// curve of short animations and the per-frame step that turns a chevron. Single precision.

#include <functional>

#include "ui-framework/svg.hpp"

namespace kelvanor::desk {

// Progress held to 0..1 (NaN passes through), then a cubic ease in and out.
float ease_in_out_cubic(float t);

// The rotation in radians at eased progress t between two angles in degrees.
float chevron_rotation_radians(float start_degrees, float end_degrees, float t);
// The step of a rotation animation: the icon turned to its angle at eased progress t.
std::function<kui::Svg(kui::Svg, float)> chevron_rotation_step(float start_degrees,
                                                               float end_degrees);

}  // namespace kelvanor::desk
