/*
 * Draws the frame round a window with client-side decorations and works out which edge a press
 * there would resize. One set of insets, zero on tiled sides, ties the parts together: render pads
 * the backdrop by it, lays the cursor strips over the content box that is left, and passes it to
 * resize_edge when the left button goes down. The strips and the hit test compute the same zones
 * separately, so a change to the grab zones or the tiling rules has to be made in both. With
 * server decorations render returns the content at full size without any of this.
 */
#include "orsolt-ui/window_chrome/window_border.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

#include <bit>
#include <cstdint>

namespace orsolt::ui {

namespace {

// Floats compared by the total order of their bit patterns, so a NaN position never lies within.
bool within(float lo, float v, float hi) {
    // For negative floats the magnitude bits are inverted, so a larger magnitude gives a smaller
    // key and integer order follows numeric order. -0.0 maps to -1 and +0.0 to 0, so -0.0 falls
    // just below a lower bound of +0.0.
    auto key = [](float f) {
        auto bits = std::bit_cast<std::int32_t>(f);
        return bits < 0 ? ~(bits & 0x7fffffff) : bits;
    };
    return key(lo) <= key(v) && key(v) <= key(hi);
}

kui::Edges<kui::Pixels> shadow_insets(const kui::Tiling& tiling, kui::Pixels s) {
    return {tiling.top ? 0 : s, tiling.right ? 0 : s, tiling.bottom ? 0 : s, tiling.left ? 0 : s};
}

struct Strip {
    bool present;
    // Relative to the content box, so a strip may start at a negative coordinate or run past the
    // box.
    kui::Bounds bounds;
    kui::CursorStyle cursor;
};

// The resize strips, in the order top, bottom, left, right and the four corners.
std::vector<Strip> resize_strips(const kui::Tiling& t, kui::Size content, kui::Pixels e) {
    float cw = content.width, ch = content.height, e2 = 2 * e;
    using C = kui::CursorStyle;
    // Each strip is 2e thick and centred on its edge: with a content width of 100 and e of 4, the
    // right strip runs from 96 to 104. The corners overlap the ends of the edges and come after
    // them, so they are also added later as children.
    return {
        {!t.top, {{-e, -e}, {cw + e2, e2}}, C::resize_up_down},
        {!t.bottom, {{-e, ch - e}, {cw + e2, e2}}, C::resize_up_down},
        {!t.left, {{-e, -e}, {e2, ch + e2}}, C::resize_left_right},
        {!t.right, {{cw - e, -e}, {e2, ch + e2}}, C::resize_left_right},
        {!t.top && !t.left, {{-e, -e}, {e2, e2}}, C::resize_up_left_down_right},
        {!t.top && !t.right, {{cw - e, -e}, {e2, e2}}, C::resize_up_right_down_left},
        {!t.bottom && !t.left, {{-e, ch - e}, {e2, e2}}, C::resize_up_right_down_left},
        {!t.bottom && !t.right, {{cw - e, ch - e}, {e2, e2}}, C::resize_up_left_down_right},
    };
}

kui::Div strip_element(const Strip& s) {
    return kui::div()
        .absolute()
        .left(kui::px(s.bounds.origin.x))
        .top(kui::px(s.bounds.origin.y))
        .w(kui::px(s.bounds.size.width))
        .h(kui::px(s.bounds.size.height))
        .cursor(s.cursor);
}

}  // namespace

kui::Edges<kui::Pixels> client_insets(const kui::Window& window) {
    if (window.decorations() == kui::WindowDecorations::server)
        return {};
    // While the window's inset is still zero, this falls back to the same shadow size that render
    // sets.
    kui::Pixels s =
        window.client_inset() > 0 ? window.client_inset() : window_shadow_rems * window.rem_size();
    return shadow_insets(window.tiling(), s);
}

// The point is in window coordinates, and each zone reaches e to both sides of an edge of the
// content box. At width 800 with side insets of 10 and e of 4, the left zone is 6 to 14 and the
// right one 786 to 794, ends included.
std::optional<kui::ResizeEdge> resize_edge(kui::Point p, kui::Pixels width, kui::Pixels height,
                                           const kui::Edges<kui::Pixels>& insets,
                                           const kui::Tiling& tiling, kui::Pixels e) {
    float left = insets.left, right = width - insets.right;
    float top = insets.top, bottom = height - insets.bottom;
    bool rows = within(top - e, p.y, bottom + e), cols = within(left - e, p.x, right + e);
    bool near_left = within(left - e, p.x, left + e) && rows;
    bool near_right = within(right - e, p.x, right + e) && rows;
    bool near_top = within(top - e, p.y, top + e) && cols;
    bool near_bottom = within(bottom - e, p.y, bottom + e) && cols;
    using E = kui::ResizeEdge;
    // Corners are tried before edges because a point in a corner is near both of its edges too. If
    // one of the two sides is tiled the corner is passed over, and the point falls through to the
    // side that is not.
    if (near_top && near_left && !tiling.top && !tiling.left)
        return E::top_left;
    if (near_top && near_right && !tiling.top && !tiling.right)
        return E::top_right;
    if (!tiling.bottom) {
        if (near_bottom && near_left && !tiling.left)
            return E::bottom_left;
        if (near_bottom && near_right && !tiling.right)
            return E::bottom_right;
        if (near_top && !tiling.top)
            return E::top;
        if (near_bottom)
            return E::bottom;
    } else if (near_top && !tiling.top) {
        return E::top;
    }
    if (near_left && !tiling.left)
        return E::left;
    if (near_right && !tiling.right)
        return E::right;
    return std::nullopt;
}

// Callable only on an rvalue, because the children are moved out of the element.
kui::AnyElement WindowBorder::render(kui::Window& window, kui::App&) && {
    bool client = window.decorations() == kui::WindowDecorations::client;
    kui::Pixels rem = window.rem_size();
    kui::Pixels s = window_shadow_rems * rem;
    kui::Pixels e = resize_grab_rems * rem;
    kui::Tiling tiling = window.tiling();
    if (client)
        window.set_client_inset(s);
    kui::Size size = window.viewport_size();
    kui::Edges<kui::Pixels> insets = shadow_insets(tiling, s);

    auto content = kui::div();
    content.cursor(kui::CursorStyle::arrow)
        .bg(kui::transparent_black())
        .on_mouse_move(
            [](const kui::MouseMoveEvent&, kui::Window& w, kui::App&) { w.stop_propagation(); });
    for (auto& c : children_)
        content.child(std::move(c));

    auto backdrop = kui::div();
    backdrop.id("window-backdrop").bg(kui::transparent_black()).size_full();
    if (!client) {
        content.size_full();
        backdrop.child(std::move(content));
        return kui::into_any(std::move(backdrop));
    }

    // The zero minimum sizes let flex layout shrink the content below the natural size of its
    // children; what no longer fits is clipped.
    content.flex_1()
        .min_w(kui::px(0))
        .min_h(kui::px(0))
        .overflow_hidden()
        .border_color(design::design_color("border"));
    // One pixel at a rem size of 14, growing with it.
    kui::AbsoluteLength line = kui::rems(1.f / 14);
    if (!tiling.top)
        content.border_t(line);
    if (!tiling.right)
        content.border_r(line);
    if (!tiling.bottom)
        content.border_b(line);
    if (!tiling.left)
        content.border_l(line);
    if (!tiling.is_tiled()) {
        kui::BoxShadow shadow;
        shadow.color = kui::Hsla{0, 0, 0, 0.3f};
        shadow.blur_radius = s / 2;
        content.shadow({shadow});
    }

    backdrop.flex().flex_col().overflow_hidden();
    backdrop.pt(kui::px(insets.top))
        .pr(kui::px(insets.right))
        .pb(kui::px(insets.bottom))
        .pl(kui::px(insets.left));
    bool all_tiled = tiling.top && tiling.left && tiling.right && tiling.bottom;
    // The geometry is captured by value because the handler runs after render has returned. It
    // describes the frame the handler was built for.
    backdrop.on_mouse_down(
        kui::MouseButton::left, [size, insets, tiling, e, all_tiled](const kui::MouseDownEvent& ev,
                                                                     kui::Window& w, kui::App&) {
            if (all_tiled)
                return;
            if (auto edge = resize_edge(ev.position, size.width, size.height, insets, tiling, e))
                w.start_window_resize(*edge);
        });
    backdrop.child(std::move(content));

    kui::Size inner{size.width - insets.left - insets.right,
                    size.height - insets.top - insets.bottom};
    // This layer covers the content box exactly, which puts the strips' relative coordinates on
    // its edges. The strips only set a cursor; the press itself is handled by the backdrop's
    // listener.
    auto strips = kui::div();
    strips.absolute()
        .left(kui::px(insets.left))
        .top(kui::px(insets.top))
        .w(kui::px(inner.width))
        .h(kui::px(inner.height));
    for (const Strip& strip : resize_strips(tiling, inner, e))
        if (strip.present)
            strips.child(strip_element(strip));
    backdrop.child(std::move(strips));
    return kui::into_any(std::move(backdrop));
}

}  // namespace orsolt::ui
