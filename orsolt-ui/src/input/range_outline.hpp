#pragma once
// The outline of a selected or matched range: its rectangles, one per row from top to bottom,
// traced as one closed shape, down their right edges and back up their left edges.

#include "ui-framework/geometry.hpp"
#include "ui-framework/path.hpp"

#include <algorithm>
#include <vector>

namespace orsolt::ui {

// The corners in drawing order; empty without rectangles. A rectangle given right to left is
// taken left to right. Going back up, a step sideways is added where the row above starts
// further right, so the shape hugs a first row that starts mid-line.
inline std::vector<kui::Point> range_outline_points(std::vector<kui::Bounds> rects) {
    for (kui::Bounds& r : rects) {
        if (r.size.width < 0) {
            r.origin.x += r.size.width;
            r.size.width = -r.size.width;
        }
    }
    std::vector<kui::Point> points;
    points.reserve(rects.size() * 5);
    for (const kui::Bounds& r : rects) {
        points.push_back(r.top_right());
        points.push_back({r.right(), r.bottom()});
        points.push_back({r.left(), r.bottom()});
    }
    for (std::size_t i = rects.size(); i-- > 0;) {
        points.push_back(rects[i].origin);
        if (i > 0 && rects[i - 1].left() > rects[i].left())
            points.push_back({rects[i - 1].left(), rects[i].top()});
    }
    return points;
}

inline kui::Path range_outline_path(const std::vector<kui::Bounds>& rects) {
    kui::Path path;
    const std::vector<kui::Point> points = range_outline_points(rects);
    if (points.empty())
        return path;
    path.move_to(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.line_to(points[i]);
    path.close();
    return path;
}

}  // namespace orsolt::ui
