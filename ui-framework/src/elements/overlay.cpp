/*
 * Two elements that show content over the rest of the window. One takes part in layout as usual,
 * then in prepaint hands its child to the window, which draws it later by priority. The other
 * takes its children out of the normal flow, chooses an origin from a position and a corner, and
 * moves the children there through an element offset.
 */
#include "ui-framework/overlay.hpp"

#include <algorithm>

#include "ui-framework/window.hpp"
#include "window/window_input.hpp"

namespace kui {

LayoutId Deferred::request_layout(Window& window, App& app) {
    return child_.request_layout(window, app);
}

void Deferred::prepaint(Bounds, Window& window, App&) {
    // The child keeps its place in the layout; it prepaints and paints after everything else.
    detail::WindowInput::note_deferred(window, this);
    // The child is moved out here, so paint has nothing left to draw and only marks the place. The
    // current element offset goes along because the child is drawn after this offset has been
    // popped.
    window.defer_draw(std::move(child_), window.element_offset(), priority_);
}

void Deferred::paint(Bounds, Window& window, App&) {
    detail::WindowInput::place_deferred(window, this);
}

LayoutId Anchored::request_layout(Window& window, App& app) {
    std::vector<LayoutId> ids;
    for (AnyElement& c : children_)
        ids.push_back(c.request_layout(window, app));
    Style s;
    s.position = Position::absolute;
    s.flex_direction = FlexDirection::column;
    s.align_items = AlignItems::start;
    return window.request_layout(s, ids);
}

void Anchored::prepaint(Bounds bounds, Window& window, App& app) {
    Point at = position_.value_or(bounds.origin);
    Size size = bounds.size;
    Point origin = at;
    // The anchor names the corner of the content that sits at the point: with the point at x 300
    // and a width of 120, a right anchor starts at 180 and a centre one at 240. Top and left
    // corners need no change.
    if (anchor_ == Corner::top_right || anchor_ == Corner::bottom_right)
        origin.x -= size.width;
    if (anchor_ == Corner::top_center || anchor_ == Corner::bottom_center)
        origin.x -= size.width / 2;
    if (anchor_ == Corner::bottom_left || anchor_ == Corner::bottom_right ||
        anchor_ == Corner::bottom_center)
        origin.y -= size.height;
    // Kept inside the window: shifted back from the far edges first, then from the near ones.
    const Size view = window.viewport_size();
    // At 950 with extent 100, room 1000 and margin 8, the result is min(950, 892) = 892. Content
    // larger than the room gives a negative limit, and the margin then wins so that the near edge
    // stays visible. With snap_, a limit from 0 up to the margin is kept as it is.
    const auto fit = [&](Pixels at, Pixels extent, Pixels room) {
        const Pixels limited = std::min(at, room - margin_ - extent);
        if (snap_)
            return limited < 0 ? margin_ : limited;
        return std::max(margin_, limited);
    };
    origin.x = fit(origin.x, size.width, view.width);
    origin.y = fit(origin.y, size.height, view.height);
    placed_ = origin;
    // The children were laid out relative to bounds.origin, so only the difference is pushed. The
    // pop must match the push, or later elements would be shifted too.
    shift_ = origin - bounds.origin;
    window.push_element_offset(shift_);
    for (AnyElement& c : children_)
        c.prepaint(window, app);
    window.pop_element_offset();
}

void Anchored::paint(Bounds, Window& window, App& app) {
    for (AnyElement& c : children_)
        c.paint(window, app);
}

}  // namespace kui
