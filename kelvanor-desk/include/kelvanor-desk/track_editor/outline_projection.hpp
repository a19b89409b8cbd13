#pragma once
// The track editor's outline on screen: each point through the editor's affine map, with the
// points that fall into the device pixel of the last point kept collapsed into it.

#include <span>
#include <vector>

#include "kelvanor-desk-model/traces/axis_scale.hpp"
#include "telemetry-lib/track/point.hpp"

namespace kelvanor::desk {

// screen = (a x + c y + e, b x + d y + f), in 32-bit floats.
struct OutlineProjection {
    float a = 1.0F, b = 0.0F, c = 0.0F, d = 1.0F, e = 0.0F, f = 0.0F;
};

std::vector<traces::ScreenPoint> project_outline_points(
    std::span<const telemetry::LocalPoint> points, const OutlineProjection& projection,
    float scale_factor);

}  // namespace kelvanor::desk
