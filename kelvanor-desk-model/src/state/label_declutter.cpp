#include "kelvanor-desk-model/state/label_declutter.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

bool inside(const kui::Bounds& label, const kui::Bounds& bounds) {
    return label.left() >= bounds.left() && label.right() <= bounds.right() &&
           label.top() >= bounds.top() && label.bottom() <= bounds.bottom();
}

// Strict on every side, so rectangles that share an edge do not overlap.
bool overlaps(const kui::Bounds& a, const kui::Bounds& b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
           b.top() < a.bottom();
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
