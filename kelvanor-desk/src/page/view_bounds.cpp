/*
 * Remembers where a probed view was last placed, so that other code can ask for its bounds or test
 * a point against it. The probe writes the view's box and the window's content mask into one
 * shared map, replacing the earlier entry, and the two queries read from there. A view with no
 * entry has no bounds and contains no point.
 */
#include "kelvanor-desk/page/view_bounds.hpp"

#include <algorithm>
#include <unordered_map>

#include "ui-framework/canvas.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

struct ViewBoundsEntry {
    kui::Bounds bounds;
    kui::Bounds visible;
};

// Used on the UI thread only, where views paint.
std::unordered_map<kui::EntityId, ViewBoundsEntry>& registry() {
    static std::unordered_map<kui::EntityId, ViewBoundsEntry> entries;
    return entries;
}

}  // namespace

void ViewBounds::record(kui::EntityId view, const kui::Bounds& bounds, const kui::Bounds& visible) {
    registry()[view] = {bounds, visible};
}

std::optional<kui::Bounds> ViewBounds::bounds(kui::EntityId view) {
    auto found = registry().find(view);
    if (found == registry().end())
        return std::nullopt;
    return found->second.bounds;
}

bool ViewBounds::contains(kui::EntityId view, float x, float y) {
    auto found = registry().find(view);
    if (found == registry().end())
        return false;
    const kui::Bounds& b = found->second.bounds;
    const kui::Bounds& v = found->second.visible;
    const float left = std::max(b.left(), v.left());
    const float top = std::max(b.top(), v.top());
    // Clamping to left keeps the range from turning negative when the view is scrolled out of
    // sight. With bounds from 0 to 100 and a visible part from 150 to 300, left is 150 and right
    // is max(150, 100) = 150, so no x passes the test below.
    const float right = std::max(left, std::min(b.right(), v.right()));
    const float bottom = std::max(top, std::min(b.bottom(), v.bottom()));
    // The right and bottom edges lie outside, so a point on the border shared by two adjoining
    // views falls in just one.
    return left <= x && x < right && top <= y && y < bottom;
}

kui::AnyElement view_bounds_probe(kui::EntityId view) {
    auto probe =
        kui::canvas([view](kui::Bounds bounds, kui::Window& window,
                           kui::App&) { ViewBounds::record(view, bounds, window.content_mask()); },
                    [](kui::Bounds, kui::Window&, kui::App&) {});
    // Absolute and full-size, the probe takes on the box it is placed in without taking room from
    // its siblings.
    probe.absolute().left(kui::px(0)).top(kui::px(0)).size_full();
    return kui::into_any(std::move(probe));
}

}  // namespace kelvanor::desk
