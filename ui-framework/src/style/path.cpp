/*
 * Builds a path as a flat list of commands and measures the box around their points. The building
 * calls append and return the path itself, so they can be chained.
 */
#include "ui-framework/path.hpp"

#include <algorithm>
#include <limits>

namespace kui {

Path& Path::move_to(Point p) {
    commands_.push_back({PathCommand::Kind::move_to, p});
    return *this;
}
Path& Path::line_to(Point p) {
    commands_.push_back({PathCommand::Kind::line_to, p});
    return *this;
}
Path& Path::close() {
    // The point is only a filler; bounds() skips close commands so that it does not pull the box
    // towards the origin.
    commands_.push_back({PathCommand::Kind::close, {}});
    return *this;
}

Path Path::polyline(const std::vector<Point>& points) {
    Path p;
    p.commands_.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0) {
            p.move_to(points[i]);
        } else {
            p.line_to(points[i]);
        }
    }
    return p;
}

Bounds Path::bounds() const {
    if (commands_.empty())
        return {};
    float inf = std::numeric_limits<float>::infinity();
    Point lo{inf, inf}, hi{-inf, -inf};
    auto add = [&](Point q) {
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
    };
    for (const auto& c : commands_) {
        if (c.kind == PathCommand::Kind::close)
            continue;
        add(c.p);
    }
    // Still inverted when the path holds nothing but close commands.
    if (lo.x > hi.x)
        return {};
    return bounds_from_corners(lo, hi);
}

}  // namespace kui
