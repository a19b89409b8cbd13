#include "kelvanor-desk/track_editor/sector_label_placement.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {
namespace {

// The corner of the box whose centre lies along `normal`, its half extent along the normal plus
// the offset away from the anchor.
kui::Point corner_along(const SectorLabelFrame& frame, kui::Point normal) {
    const float reach = frame.offset + std::abs(normal.x) * frame.box.width / 2 +
                        std::abs(normal.y) * frame.box.height / 2;
    const kui::Point centre = frame.anchor + normal * reach;
    return {centre.x - frame.box.width / 2, centre.y - frame.box.height / 2};
}

// The upper bound first, then the lower one: a box too large for the area keeps the margin.
kui::Point clamped(const SectorLabelFrame& frame, kui::Point corner) {
    const auto clamp = [&](float v, float box, float area) {
        return std::max(std::min(v, area - frame.margin - box), frame.margin);
    };
    return {clamp(corner.x, frame.box.width, frame.area.width),
            clamp(corner.y, frame.box.height, frame.area.height)};
}

bool same(kui::Point a, kui::Point b) {
    return a.x == b.x && a.y == b.y;
}

}  // namespace

kui::Point place_sector_label(const SectorLabelFrame& frame) {
    const kui::Point d = frame.direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    kui::Point normal = length > 0 ? kui::Point{d.y / length, -d.x / length} : kui::Point{0, -1};
    // The normal pointing up the screen, or to the right on a vertical stretch.
    if (normal.y > 0 || (normal.y == 0 && normal.x < 0))
        normal = normal * -1.0F;
    const kui::Point preferred = corner_along(frame, normal);
    const kui::Point kept = clamped(frame, preferred);
    if (same(kept, preferred))
        return preferred;
    const kui::Point opposite = corner_along(frame, normal * -1.0F);
    if (same(clamped(frame, opposite), opposite))
        return opposite;
    return kept;
}

}  // namespace kelvanor::desk
