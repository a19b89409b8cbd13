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

// What a sample without a position does to the line it falls in: it ends the run, or it is
// passed over and the line goes straight on to the next sample that has one.
enum class MissingPoint { ends_run, skipped };

// The path's points on screen, dropping points less than a device pixel (at `scale` device
// pixels per pixel) from the last one kept; a gap in the recording stays a gap (none), and so
// does a sample without a position unless `missing` skips it.
std::vector<std::optional<kui::Point>> screen_points(const LapPath& path,
                                                     const MapTransform& transform, float scale,
                                                     MissingPoint missing = MissingPoint::ends_run);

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
