#include "ui-framework/div.hpp"

#include <algorithm>
#include <cmath>

#include "ui-framework/window.hpp"

namespace kui {

namespace {

Corners<Pixels> radii_px(const Corners<AbsoluteLength>& r, Pixels rem) {
    return {r.top_left.to_pixels(rem), r.top_right.to_pixels(rem), r.bottom_right.to_pixels(rem),
            r.bottom_left.to_pixels(rem)};
}

Edges<Pixels> borders_px(const Edges<AbsoluteLength>& b, Pixels rem) {
    return {b.top.to_pixels(rem), b.right.to_pixels(rem), b.bottom.to_pixels(rem),
            b.left.to_pixels(rem)};
}

}  // namespace

bool Div::needs_hitbox() const {
    return hover_ || active_ || group_ || block_mouse_ || style_.mouse_cursor ||
           style_.overflow_x == Overflow::scroll || style_.overflow_y == Overflow::scroll;
}

LayoutId Div::request_layout(Window& window, App& app) {
    computed_ = refined(Style{}, style_);
    window.push_text_style(computed_.text);
    std::vector<LayoutId> ids;
    ids.reserve(children_.size());
    for (AnyElement& child : children_)
        ids.push_back(child.request_layout(window, app));
    window.pop_text_style();
    return window.request_layout(computed_, ids);
}

void Div::prepaint(Bounds bounds, Window& window, App& app) {
    if (computed_.display == Display::none)
        return;
    hitbox_.reset();
    if (needs_hitbox())
        hitbox_ = window.insert_hitbox(
            bounds, block_mouse_ ? HitboxBehavior::block_mouse : HitboxBehavior::normal);
    bool clips =
        computed_.overflow.x != Overflow::visible || computed_.overflow.y != Overflow::visible;
    if (clips)
        window.push_content_mask(bounds);
    if (group_ && hitbox_)
        window.push_group_hitbox(*group_, *hitbox_);
    for (AnyElement& child : children_)
        child.prepaint(window, app);
    if (group_ && hitbox_)
        window.pop_group_hitbox(*group_);
    if (clips)
        window.pop_content_mask();
}

StyleRefinement Div::current_look(Window& window) const {
    StyleRefinement look = style_;
    for (const GroupLook& g : group_hover_) {
        auto group = window.group_hitbox(g.group);
        if (group && window.is_hovered(*group))
            look.refine(g.look);
    }
    if (hover_ && hitbox_ && window.is_hovered(*hitbox_))
        look.refine(*hover_);
    if (active_ && hitbox_ && window.is_pressed(window.current_global_id()))
        look.refine(*active_);
    return look;
}

void Div::paint_box(const Style& style, Bounds bounds, Window& window) const {
    Pixels rem = window.rem_size();
    Corners<Pixels> radii = radii_px(style.corner_radii, rem);
    if (!style.box_shadows.empty())
        window.paint_shadows(bounds, radii, style.box_shadows);
    if (style.background || style.border_color) {
        window.paint_quad(QuadPrimitive{bounds, radii, style.background,
                                        style.border_color.value_or(transparent_black()),
                                        borders_px(style.border_widths, rem)});
    }
}

void Div::paint(Bounds bounds, Window& window, App& app) {
    if (computed_.display == Display::none)
        return;
    // State looks change paint only: layout was fixed by the base style this frame.
    Style style = refined(computed_, current_look(window));
    if (style.mouse_cursor && hitbox_)
        window.set_cursor_style(*style.mouse_cursor, *hitbox_);
    bool faded = style.opacity && *style.opacity < 1;
    if (faded) {
        // The layer covers the box and what its shadows add around it.
        Pixels reach = 0;
        for (const BoxShadow& sh : style.box_shadows)
            reach = std::max(reach, sh.blur_radius * 1.5f + sh.spread_radius +
                                        std::max(std::abs(sh.offset.x), std::abs(sh.offset.y)));
        window.push_opacity(*style.opacity,
                            {bounds.origin - Point{reach, reach},
                             {bounds.size.width + 2 * reach, bounds.size.height + 2 * reach}});
    }
    paint_box(style, bounds, window);
    bool clips = style.overflow.x != Overflow::visible || style.overflow.y != Overflow::visible;
    if (clips)
        window.push_content_mask(bounds, radii_px(style.corner_radii, window.rem_size()));
    window.push_text_style(style.text);
    if (group_ && hitbox_)
        window.push_group_hitbox(*group_, *hitbox_);
    for (AnyElement& child : children_)
        child.paint(window, app);
    if (group_ && hitbox_)
        window.pop_group_hitbox(*group_);
    window.pop_text_style();
    if (clips)
        window.pop_content_mask();
    if (faded)
        window.pop_opacity();
}

}  // namespace kui
