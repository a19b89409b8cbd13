#pragma once
// Wide lines through many points, painted in short runs: one long wide stroke costs the painter
// far more than the same line cut into pieces.

#include <optional>
#include <vector>

#include "kelvanor-desk/widgets/track_map/track_map_geometry.hpp"
#include "ui-framework/color.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk::widgets {

// Whether `b` lies less than one device pixel (at `scale` device pixels per pixel) from `a`.
bool within_device_pixel(kui::Point a, kui::Point b, float scale);

// The path's points on screen, dropping points less than a device pixel (at `scale` device
// pixels per pixel) from the last one kept; a gap in the path stays a gap (none).
std::vector<std::optional<kui::Point>> screen_points(const LapPath& path,
                                                     const MapTransform& transform, float scale);

// Strokes the points with flat ends and bevelled corners, breaking at gaps and every few dozen
// points; stretches wholly outside `clip` are left out, those crossing its edge are drawn.
void stroke_runs(kui::Window& window, const std::vector<std::optional<kui::Point>>& points,
                 kui::Hsla colour, float width, kui::Bounds clip);

// The unbroken run with `by` pixels cut from each end along its length (a quarter of a run
// shorter than four times that), so that a stroke over it ends short of what follows it. Gaps
// are closed; a run without length is kept as it is.
std::vector<std::optional<kui::Point>> shortened_run(
    const std::vector<std::optional<kui::Point>>& points, float by);

}  // namespace kelvanor::desk::widgets
