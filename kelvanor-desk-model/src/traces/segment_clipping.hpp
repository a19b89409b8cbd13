#pragma once
// The part of a polyline's segment that can reach a mask. A zoomed-in view can put the next
// point millions of pixels away, and a point that is not finite breaks the line: the mask's own
// rasterisers step only over what is left.

#include "kelvanor-desk-model/traces/axis_scale.hpp"

#include <optional>

namespace kelvanor::desk::traces {

struct SegmentEnds {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

// The part of the segment a..b inside the box [-margin, width + margin] x [-margin, height +
// margin]; nothing when it misses the box or an end is not finite.
std::optional<SegmentEnds> clipped_segment(const ScreenPoint& a, const ScreenPoint& b, int width,
                                           int height, float margin);

// As clipped_segment, passing segments that lie inside the box straight through: most of a
// plot's segments do. A point that is not finite fails the comparisons and is refused there.
inline std::optional<SegmentEnds> visible_segment(const ScreenPoint& a, const ScreenPoint& b,
                                                  int width, int height, float margin) {
    const auto inside = [&](const ScreenPoint& p) {
        return p.x >= -margin && p.x <= width + margin && p.y >= -margin && p.y <= height + margin;
    };
    if (inside(a) && inside(b))
        return SegmentEnds{a.x, a.y, b.x, b.y};
    return clipped_segment(a, b, width, height, margin);
}

}  // namespace kelvanor::desk::traces
