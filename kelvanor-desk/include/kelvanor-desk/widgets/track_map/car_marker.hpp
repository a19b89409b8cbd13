#pragma once
// The car on a map at the cursor: an arrowhead pointing the way the car is heading, a little
// wider than a line, optionally outlined in the app's background colour so that it stands out on
// a line of its own colour. A marker whose centre lies outside the clip is not drawn; one whose
// centre lies inside is drawn where the car is, and the clip cuts what crosses its edge.

#include <array>
#include <optional>

#include "kelvanor-desk/widgets/track_map/track_map_geometry.hpp"
#include "ui-framework/color.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk::widgets {

// The arrowhead's corners on screen: one side of the base, the tip, the other side of the base.
using CarTriangle = std::array<kui::Point, 3>;

// The arrowhead of a car at `position` (map metres) heading `angle` (radians counter-clockwise
// from east), shifted `offset_px` to the right of its direction on screen, sized by the window's
// root size `rem`; none when its centre falls outside `clip`. A heading that turns to less than a
// thousandth of a pixel on screen (the map zoomed far out) points right.
std::optional<CarTriangle> car_marker_triangle(Vec2 position, double angle,
                                               const MapTransform& transform, float offset_px,
                                               kui::Bounds clip, float rem);

void paint_car_marker(Vec2 position, double angle, kui::Hsla colour, const MapTransform& transform,
                      float offset_px, kui::Bounds clip, kui::Window& window, bool outlined);

// A heading in degrees clockwise from north as the marker's angle; 0 (east) without a heading.
double marker_angle(std::optional<double> heading_deg);

}  // namespace kelvanor::desk::widgets
