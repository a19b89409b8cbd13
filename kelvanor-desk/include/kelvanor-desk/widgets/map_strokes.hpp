#pragma once
// Wide lines through many points, painted in short runs: one long wide stroke costs the painter
// far more than the same line cut into pieces.

#include <optional>
#include <vector>

#include "kelvanor-desk/widgets/track_map_geometry.hpp"
#include "ui-framework/color.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk::widgets {

// The path's points on screen, dropping points less than a pixel from the last one kept; a gap
// in the path stays a gap (none).
std::vector<std::optional<kui::Point>> screen_points(const LapPath& path,
                                                     const MapTransform& transform);

// Strokes the points with round joins, breaking at gaps and every few dozen points.
void stroke_runs(kui::Window& window, const std::vector<std::optional<kui::Point>>& points,
                 kui::Hsla colour, float width);

// The unbroken run with `by` pixels cut from each end along its length (a quarter of a run
// shorter than four times that), so that the round caps of a wider stroke over it end where the
// run does instead of spilling over what follows it. Gaps are closed; a run without length is
// kept as it is.
std::vector<std::optional<kui::Point>> shortened_run(
    const std::vector<std::optional<kui::Point>>& points, float by);

}  // namespace kelvanor::desk::widgets
