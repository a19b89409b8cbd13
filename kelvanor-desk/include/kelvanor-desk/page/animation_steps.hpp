#pragma once
// Small pieces that views of the program share so every user gets the same motion: the per-frame
// step that turns a chevron. Single precision. (The easing curve of short animations is the
// kit's `ease_in_out_cubic`.)

#include <functional>

#include "ui-framework/svg.hpp"

namespace kelvanor::desk {

// The rotation in radians at eased progress t between two angles in degrees.
float chevron_rotation_radians(float start_degrees, float end_degrees, float t);
// The step of a rotation animation: the icon turned to its angle at eased progress t.
std::function<kui::Svg(kui::Svg, float)> chevron_rotation_step(float start_degrees,
                                                               float end_degrees);

}  // namespace kelvanor::desk
