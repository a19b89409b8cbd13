/*
 * Cuts a segment to the mask's box, widened by the margin, and narrows the result back to float.
 */
#include "traces/segment_clipping.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk::traces {
namespace {

// Cuts the segment to the box [lo_x, hi_x] x [lo_y, hi_y] (Liang-Barsky); false when it misses.
// Doubles keep a far point's visible part exact.
bool clip_to_box(double& x0, double& y0, double& x1, double& y1, double lo_x, double hi_x,
                 double lo_y, double hi_y) {
    // t0 and t1 bound the visible part as fractions of the segment, and each k tests one side of
    // the box. With x from -10 to 30 and a box from 0 to 20, the sides give t0 = 0.25 and t1 =
    // 0.75, so the ends become 0 and 20.
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - lo_x, hi_x - x0, y0 - lo_y, hi_y - y0};
    for (int k = 0; k < 4; ++k) {
        // Parallel to this side: there is no crossing to divide for, and a negative q means the
        // whole segment lies outside it.
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // Kept because x0 and y0 are overwritten before x1 and y1 are worked out from the same start.
    const double sx = x0;
    const double sy = y0;
    x0 = sx + t0 * dx;
    y0 = sy + t0 * dy;
    x1 = sx + t1 * dx;
    y1 = sy + t1 * dy;
    return true;
}

bool finite_point(const ScreenPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

std::optional<SegmentEnds> clipped_segment(const ScreenPoint& a, const ScreenPoint& b, int width,
                                           int height, float margin) {
    // Must come before the clipping: a NaN fails its comparisons, would not count as a miss and
    // would end up in the result.
    if (!finite_point(a) || !finite_point(b))
        return std::nullopt;
    double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    if (!clip_to_box(x0, y0, x1, y1, -margin, width + double(margin), -margin,
                     height + double(margin)))
        return std::nullopt;
    return SegmentEnds{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                       static_cast<float>(y1)};
}

}  // namespace kelvanor::desk::traces
