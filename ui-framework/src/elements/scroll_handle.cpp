/*
 * Keeps scroll offsets in range and moves the offset just far enough to show a given child. An
 * index without bounds leaves the offset unchanged.
 */
#include "ui-framework/scroll_handle.hpp"

#include <algorithm>

namespace kui {

// Offsets run from minus the maximum up to zero: a maximum of 300 allows -300 to 0. A negative
// maximum counts as 0, since std::clamp needs its bounds in order.
Point clamp_scroll_offset(Point offset, Size max_offset) {
    return {std::clamp(offset.x, -std::max(0.f, max_offset.width), 0.f),
            std::clamp(offset.y, -std::max(0.f, max_offset.height), 0.f)};
}

void ScrollHandle::scroll_to_item(std::size_t index) const {
    auto item = bounds_for_item(index);
    if (!item)
        return;
    const Bounds& view = state_->bounds;
    Point offset = state_->offset;
    // The child's bounds were painted with the current offset applied.
    if (item->top() < view.top())
        offset.y += view.top() - item->top();
    else if (item->bottom() > view.bottom())
        offset.y -= item->bottom() - view.bottom();
    // An item reaching 20 past the right edge lowers offset.x by 20.
    if (item->left() < view.left())
        offset.x += view.left() - item->left();
    else if (item->right() > view.right())
        offset.x -= item->right() - view.right();
    state_->offset = clamp_scroll_offset(offset, state_->max_offset);
}

}  // namespace kui
