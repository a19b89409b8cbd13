/*
 * Strokes lap polylines on the map and reports, index for index, which ones were handed on for
 * stroking. Without a line width nothing is drawn and every entry stays false.
 */
#include "kelvanor-desk/widgets/map_path_painting.hpp"

#include <algorithm>

#include "kelvanor-desk/widgets/map_strokes.hpp"

namespace kelvanor::desk {
namespace {

// Whether the polyline's box, widened by the stroke, meets the visible bounds.
bool reaches(const MapPolyline& points, float width, kui::Bounds visible) {
    const auto [min_x, max_x] =
        std::minmax_element(points.begin(), points.end(),
                            [](const kui::Point& a, const kui::Point& b) { return a.x < b.x; });
    const auto [min_y, max_y] =
        std::minmax_element(points.begin(), points.end(),
                            [](const kui::Point& a, const kui::Point& b) { return a.y < b.y; });
    // Half the stroke lies on each side of the line: at width 6, a line at x = -2 still reaches a
    // visible left edge of 0, since -2 + 3 >= 0.
    const float half = width / 2.0F;
    return max_x->x + half >= visible.left() && min_x->x - half <= visible.right() &&
           max_y->y + half >= visible.top() && min_y->y - half <= visible.bottom();
}

bool paint_polyline(const MapPolyline& points, float width, kui::Bounds visible, kui::Hsla colour,
                    kui::Window& window) {
    // The size test has to come before reaches, which dereferences what minmax_element returns;
    // for an empty polyline that is the end iterator.
    if (points.size() < 2 || width <= 0.0F || !reaches(points, width, visible))
        return false;
    // No entry is empty here, so stroke_runs draws one unbroken line.
    const std::vector<std::optional<kui::Point>> path(points.begin(), points.end());
    widgets::stroke_runs(window, path, colour, width);
    return true;
}

}  // namespace

std::vector<bool> stroke_lap_traces(std::span<const MapPolyline> traces,
                                    std::optional<float> line_width, kui::Bounds visible,
                                    kui::Hsla colour, kui::Window& window) {
    std::vector<bool> painted(traces.size(), false);
    if (!line_width)
        return painted;
    for (std::size_t i = 0; i < traces.size(); ++i)
        painted[i] = paint_polyline(traces[i], *line_width, visible, colour, window);
    return painted;
}

}  // namespace kelvanor::desk
