#pragma once
// Which labels of an axis chart or a stint widget to draw: candidates are taken in order, each
// kept when it lies wholly inside the bounds and, grown by the margin on every side, overlaps no
// label kept before it. A label touching the bounds is inside; labels that only touch do not
// overlap.

#include <cstddef>
#include <span>
#include <vector>

#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

std::vector<std::size_t> declutter_labels(std::span<const kui::Bounds> candidates,
                                          const kui::Bounds& bounds, float margin);

}  // namespace kelvanor::desk
