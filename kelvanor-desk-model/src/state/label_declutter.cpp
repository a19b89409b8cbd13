#include "kelvanor-desk-model/state/label_declutter.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

namespace kelvanor::desk {
namespace {

// The total order of 32-bit floats: -0 sorts below +0 and NaNs sort past the infinities by
// their sign, so a label's fate at those edges does not depend on how its position was computed.
std::int32_t order_key(float value) {
    const auto bits = std::bit_cast<std::int32_t>(value);
    return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
}

bool below(float a, float b) {
    return order_key(a) < order_key(b);
}

bool at_most(float a, float b) {
    return order_key(a) <= order_key(b);
}

bool inside(const kui::Bounds& label, const kui::Bounds& bounds) {
    return at_most(bounds.left(), label.left()) && at_most(label.right(), bounds.right()) &&
           at_most(bounds.top(), label.top()) && at_most(label.bottom(), bounds.bottom());
}

// Strict on every side, so rectangles that share an edge do not overlap.
bool overlaps(const kui::Bounds& a, const kui::Bounds& b) {
    return below(a.left(), b.right()) && below(b.left(), a.right()) && below(a.top(), b.bottom()) &&
           below(b.top(), a.bottom());
}

kui::Bounds grown(const kui::Bounds& label, float margin) {
    return {{label.origin.x - margin, label.origin.y - margin},
            {label.size.width + 2 * margin, label.size.height + 2 * margin}};
}

}  // namespace

std::vector<std::size_t> declutter_labels(std::span<const kui::Bounds> candidates,
                                          const kui::Bounds& bounds, float margin) {
    std::vector<kui::Bounds> kept;
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!inside(candidates[i], bounds))
            continue;
        const kui::Bounds wide = grown(candidates[i], margin);
        if (std::any_of(kept.begin(), kept.end(),
                        [&](const kui::Bounds& other) { return overlaps(other, wide); }))
            continue;
        kept.push_back(candidates[i]);
        indices.push_back(i);
    }
    return indices;
}

}  // namespace kelvanor::desk
