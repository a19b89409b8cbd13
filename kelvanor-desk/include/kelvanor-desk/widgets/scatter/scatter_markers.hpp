#pragma once
// The marker shapes of a scatter widget's Y axes (circle, square, triangle and diamond, so that
// the points of several Y channels can be told apart): their outlines, which the points' image
// fills, and one marker as a filled path (the cursor markers).

#include <vector>

#include "kelvanor-desk-model/scatter/scatter_projection.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_axis_steps.hpp"
#include "ui-framework/path.hpp"

namespace kelvanor::desk {

// The shape's outline around the origin for radius `radius` (y down), in drawing order: an
// octagon of circumradius r, a square of half side 0.9r, an apex-up triangle of circumradius
// 1.3r, a diamond of half diagonal 1.25r. A negative radius mirrors it through the centre.
std::vector<kui::Point> marker_outline(ScatterMarkerShape shape, float radius);

// One marker centred at `centre`.
kui::Path marker_path(ScatterMarkerShape shape, kui::Point centre, float radius);

}  // namespace kelvanor::desk
