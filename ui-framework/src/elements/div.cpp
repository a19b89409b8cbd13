#include "ui-framework/div.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui-framework/drag.hpp"
#include "ui-framework/pooled_allocator.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kui {

namespace {

// A look's unset corners and borders are square and absent, as in a default style.
Corners<Pixels> radii_px(const Corners<std::optional<AbsoluteLength>>& r, Pixels rem) {
    auto px = [rem](const std::optional<AbsoluteLength>& l) { return l ? l->to_pixels(rem) : 0; };
    return {px(r.top_left), px(r.top_right), px(r.bottom_right), px(r.bottom_left)};
}

Edges<Pixels> borders_px(const Edges<std::optional<AbsoluteLength>>& b, Pixels rem) {
    auto px = [rem](const std::optional<AbsoluteLength>& l) { return l ? l->to_pixels(rem) : 0; };
    return {px(b.top), px(b.right), px(b.bottom), px(b.left)};
}

bool clips_content(const StyleRefinement& look) {
    return look.overflow_x.value_or(Overflow::visible) != Overflow::visible ||
           look.overflow_y.value_or(Overflow::visible) != Overflow::visible;
}

// The child ids of the divs being laid out, one stretch per open div, so that no div builds a
// list of its own in every frame.
thread_local std::vector<LayoutId> child_layout_ids;

constexpr Div::LookFlags hover_bit = 1;
constexpr Div::LookFlags active_bit = 2;
constexpr int first_group_bit = 2;

// The hitboxes of an element's last frame, kept under its id so the looks that change layout
// can be chosen before this frame's hitboxes exist.
struct LastLook {
    std::optional<Hitbox> own;
    std::vector<std::optional<Hitbox>> groups;
};

}  // namespace

namespace detail {

void PooledStyleDelete::operator()(StyleRefinement* style) const noexcept {
    style->~StyleRefinement();
    pooled_release(style, sizeof(StyleRefinement));
}

PooledStyle make_pooled_style() {
    // Default-initialised, not value-initialised: every property starts unset either way, and
    // zeroing the whole block first would write it twice.
    return PooledStyle(new (pooled_allocate(sizeof(StyleRefinement))) StyleRefinement);
}

}  // namespace detail

namespace {
// What a div without listeners or without a style of its own reads (no guard on every read).
const Interactivity no_listeners;
const StyleRefinement no_style;
}  // namespace

StyleRefinement& Div::whole_style() const {
    if (!style_) {
        style_ = detail::make_pooled_style();
        sparse_.move_into(*style_);
    }
    return *style_;
}

const TextStyleRefinement* Div::own_text() const {
    return style_ ? &style_->text : sparse_.text();
}

template <class F>
void Div::read_style(F&& f) const {
    if (style_ || sparse_.empty()) {
        f(style_ ? std::as_const(*style_) : no_style);
        return;
    }
    StyleRefinement* clean = detail::borrow_clean_style();
    if (!clean) {  // lent out to a read further up: read the whole
        f(std::as_const(whole_style()));
        return;
    }
    sparse_.copy_into(*clean);
    f(std::as_const(*clean));
    sparse_.unset_in(*clean);
    detail::give_back_clean_style();
}

void* Div::operator new(std::size_t size) {
    return detail::pooled_allocate(size);
}

void Div::operator delete(void* p, std::size_t size) noexcept {
    detail::pooled_release(p, size);
}

const Interactivity& Div::io() const {
    return io_ ? *io_ : no_listeners;
}

bool Div::needs_hitbox() const {
    return hover_ || active_ || group_ || block_mouse_ || block_press_ || own_.has_cursor ||
           own_.scrolls_x || own_.scrolls_y || io().listens_to_mouse();
}

Div::OwnLook Div::own_look_of(const StyleRefinement& style) {
    return {.clips = clips_content(style),
            .scrolls_x = style.overflow_x == Overflow::scroll,
            .scrolls_y = style.overflow_y == Overflow::scroll,
            .has_cursor = style.mouse_cursor.has_value(),
            .has_text_style = !style.text.empty(),
            .paints_box = style.background || style.border_color_value ||
                          (style.box_shadows && !style.box_shadows->empty()),
            .faded = style.opacity_value && *style.opacity_value < 1};
}

StyleRefinement Div::look_for(LookFlags flags) const {
    StyleRefinement look;
    if (style_)
        look = *style_;
    else
        sparse_.copy_into(look);
    int bit = first_group_bit;
    for (const GroupLook& g : group_hover_)
        if (flags & (LookFlags{1} << bit++))
            look.refine(g.look);
    if (hover_ && (flags & hover_bit))
        look.refine(*hover_);
    if (active_ && (flags & active_bit))
        look.refine(*active_);
    for (const Interactivity::DragLook& d : io().drag_over)
        if (flags & (LookFlags{1} << bit++))
            look.refine(d.look);
    return look;
}

namespace {

Div::LookFlags drag_flags(const std::vector<Interactivity::DragLook>& looks, int first_bit,
                          bool hovered, const Window& window) {
    Div::LookFlags flags = 0;
    if (looks.empty() || !hovered)
        return flags;
    const ActiveDrag* drag = window.active_drag();
    int bit = first_bit;
    for (const Interactivity::DragLook& d : looks) {
        if (hovered && drag && drag->payload_type == d.type)
            flags |= Div::LookFlags{1} << bit;
        ++bit;
    }
    return flags;
}

// The look for state flags when any apply. Not an optional: an empty optional of a style costs
// as much to make and drop as the rest of a div's painting, and most divs have no state look.
template <class LookFor>
std::unique_ptr<const StyleRefinement> look_if_any(Div::LookFlags flags, LookFor look_for) {
    if (!flags)
        return nullptr;
    return std::make_unique<const StyleRefinement>(look_for(flags));
}

}  // namespace

Div::LookFlags Div::flags_now(Window& window) const {
    LookFlags flags = 0;
    bool hovered = hitbox_ && window.is_hovered(*hitbox_);
    if (hovered)
        flags |= hover_bit;
    if (hitbox_ && window.is_active(*hitbox_))
        flags |= active_bit;
    int bit = first_group_bit;
    for (const GroupLook& g : group_hover_) {
        auto group = window.group_hitbox(g.group);
        if (group && window.is_hovered(*group))
            flags |= LookFlags{1} << bit;
        ++bit;
    }
    return flags | drag_flags(io().drag_over, bit, hovered, window);
}

Div::LookFlags Div::flags_from_last_frame(Window& window) const {
    if (!id_ || (!hover_ && !active_ && group_hover_.empty() && io().drag_over.empty()))
        return 0;
    const LastLook& last =
        window.element_state<LastLook>(ElementId("look"), [] { return LastLook{}; });
    LookFlags flags = 0;
    bool hovered = last.own && window.is_hovered(*last.own);
    if (hovered)
        flags |= hover_bit;
    if (last.own && window.is_active(*last.own))
        flags |= active_bit;
    int bit = first_group_bit;
    for (std::size_t i = 0; i < group_hover_.size(); ++i, ++bit)
        if (i < last.groups.size() && last.groups[i] && window.is_hovered(*last.groups[i]))
            flags |= LookFlags{1} << bit;
    return flags | drag_flags(io().drag_over, bit, hovered, window);
}

void Div::remember_look(LookFlags flags, Window& window) const {
    if (!id_ || (!hover_ && !active_ && group_hover_.empty() && io().drag_over.empty()))
        return;
    LastLook& last = window.element_state<LastLook>(ElementId("look"), [] { return LastLook{}; });
    last.own = hitbox_;
    last.groups.clear();
    for (const GroupLook& g : group_hover_)
        last.groups.push_back(window.group_hitbox(g.group));
    // The layout used last frame's hover; when this frame's differs, lay out again.
    if (flags != layout_flags_)
        window.refresh();
}

LayoutId Div::request_layout(Window& window, App& app) {
    layout_flags_ = flags_from_last_frame(window);
    const std::unique_ptr<const StyleRefinement> state_look =
        look_if_any(layout_flags_, [this](LookFlags f) { return look_for(f); });
    // A look that changes no text style is not pushed: its children inherit the same.
    const TextStyleRefinement* text = state_look ? &state_look->text : own_text();
    if (text && text->empty())
        text = nullptr;
    if (text)
        window.push_text_style(*text);
    std::vector<LayoutId>& ids = child_layout_ids;
    const std::size_t first = ids.size();
    for (AnyElement& child : children_) {
        const LayoutId child_id = child.request_layout(window, app);
        ids.push_back(child_id);
    }
    if (text)
        window.pop_text_style();
    LayoutId id = 0;
    read_style([&](const StyleRefinement& own) {
        const StyleRefinement& look = state_look ? *state_look : own;
        hidden_ = look.display == Display::none;
        invisible_ = look.visibility == Visibility::hidden;
        own_ = own_look_of(own);
        id = window.request_layout(look, std::span(ids).subspan(first));
    });
    ids.resize(first);
    return id;
}

void Div::prepaint(Bounds bounds, Window& window, App& app) {
    hitbox_.reset();
    // An invisible div inserts no hitbox for itself or its children, so the pointer passes
    // through to what lies beneath.
    if (hidden_ || invisible_)
        return;
    if (needs_hitbox())
        hitbox_ = window.insert_hitbox(bounds, block_mouse_   ? HitboxBehavior::block_mouse
                                               : block_press_ ? HitboxBehavior::block_press
                                                              : HitboxBehavior::normal);
    if (io().control_area && hitbox_)
        window.insert_window_control_area(*io().control_area, *hitbox_);
    const std::unique_ptr<const StyleRefinement> state_look =
        look_if_any(layout_flags_, [this](LookFlags f) { return look_for(f); });
    bool clips = state_look ? clips_content(*state_look) : own_.clips;
    if (clips)
        window.push_content_mask(bounds);
    if (group_ && hitbox_)
        window.push_group_hitbox(*group_, *hitbox_);
    // Children that shape text while they prepaint inherit the style they were laid out with.
    const bool text = state_look || own_.has_text_style;
    if (state_look)
        window.push_text_style(state_look->text);
    else if (text)
        window.push_text_style(*own_text());
    if (own_.scrolls_x || own_.scrolls_y) {
        prepaint_scrolled(bounds, window, app);
    } else {
        for (AnyElement& child : children_)
            child.prepaint(window, app);
    }
    if (text)
        window.pop_text_style();
    if (group_ && hitbox_)
        window.pop_group_hitbox(*group_);
    if (clips)
        window.pop_content_mask();
}

// ---- scrolling ----

ScrollHandle Div::scroll_state(Window& window) {
    if (io().scroll_handle)
        return *io().scroll_handle;
    if (id_)
        return window.element_state<ScrollHandle>(ElementId("scroll"),
                                                  [] { return ScrollHandle(); });
    return ScrollHandle();  // no id and no handle: nothing keeps the offset between frames
}

void Div::prepaint_scrolled(Bounds bounds, Window& window, App& app) {
    ScrollHandle handle = scroll_state(window);
    detail::ScrollState& state = handle.state();
    // The content reaches as far as the furthest child (laid out unscrolled).
    Pixels right = bounds.right(), bottom = bounds.bottom();
    for (AnyElement& child : children_) {
        Bounds b = window.layout_bounds(child.layout_id());
        right = std::max(right, b.right());
        bottom = std::max(bottom, b.bottom());
    }
    state.max_offset = {own_.scrolls_x ? right - bounds.right() : 0,
                        own_.scrolls_y ? bottom - bounds.bottom() : 0};
    state.offset = clamp_scroll_offset(state.offset, state.max_offset);
    state.bounds = bounds;
    window.push_element_offset(state.offset);
    state.child_bounds.clear();
    for (AnyElement& child : children_) {
        child.prepaint(window, app);
        state.child_bounds.push_back(child.bounds());
    }
    window.pop_element_offset();
    scroll_ = handle;
}

// ---- paint ----

void Div::paint_box(const StyleRefinement& look, Bounds bounds, Window& window) const {
    Pixels rem = window.rem_size();
    Corners<Pixels> radii = radii_px(look.corner_radii, rem);
    if (look.box_shadows && !look.box_shadows->empty())
        window.paint_shadows(bounds, radii, *look.box_shadows);
    if (look.background || look.border_color_value) {
        window.paint_quad(QuadPrimitive{bounds, radii, look.background,
                                        look.border_color_value.value_or(transparent_black()),
                                        borders_px(look.border_widths, rem)});
    }
}

void Div::paint(Bounds bounds, Window& window, App& app) {
    if (hidden_)
        return;
    // Painted in the looks of the states now; without any, the element's own style as it is.
    LookFlags flags = flags_now(window);
    if (invisible_) {
        // Nothing of it is painted or registered (no focus, no accessibility node), but a group
        // hover that would show it is still watched, so the next frame can.
        remember_look(flags, window);
        return;
    }
    const std::unique_ptr<const StyleRefinement> state_look =
        look_if_any(flags, [this](LookFlags f) { return look_for(f); });
    Pushed pushed;
    if (state_look) {
        pushed = paint_own(*state_look, own_look_of(*state_look), bounds, window);
    } else if (own_.has_cursor || own_.faded || own_.paints_box || own_.clips ||
               own_.has_text_style) {
        // Without a state look, what the own style has decides what of it is read.
        read_style(
            [&](const StyleRefinement& own) { pushed = paint_own(own, own_, bounds, window); });
    } else {
        pushed = paint_own(no_style, own_, bounds, window);
    }
    for (AnyElement& child : children_)
        child.paint(window, app);
    pop_own(pushed, window);
    remember_look(flags, window);
}

Div::Pushed Div::paint_own(const StyleRefinement& look, const OwnLook& has, Bounds bounds,
                           Window& window) {
    Pushed pushed;
    if (has.has_cursor && hitbox_)
        window.set_cursor_style(*look.mouse_cursor, *hitbox_);
    pushed.faded = has.faded;
    if (pushed.faded) {
        // The layer covers the box and what its shadows add around it.
        Pixels reach = 0;
        if (look.box_shadows)
            for (const BoxShadow& sh : *look.box_shadows)
                reach = std::max(reach, sh.blur_radius * 1.5f + sh.spread_radius +
                                            std::max(std::abs(sh.offset.x), std::abs(sh.offset.y)));
        window.push_opacity(*look.opacity_value,
                            {bounds.origin - Point{reach, reach},
                             {bounds.size.width + 2 * reach, bounds.size.height + 2 * reach}});
    }
    if (has.paints_box)
        paint_box(look, bounds, window);
    pushed.dispatch_node = io().needs_dispatch_node();
    if (pushed.dispatch_node)
        register_dispatch_node(window);
    pushed.access_node = io().access.has_value();
    if (pushed.access_node) {
        AccessInfo info = *io().access;
        if (io().focus) {
            info.state.focusable = true;
            info.state.focused = io().focus->is_focused(window);
        }
        window.push_access_node(std::move(info), bounds);
    }
    if (hitbox_) {
        register_mouse_listeners(bounds, window);
        register_drag_and_drop(bounds, window);
        if (scroll_)
            register_scroll_listener(window);
        if (io().tooltip && window.is_hovered(*hitbox_))
            window.request_tooltip(window.current_global_id(), io().tooltip,
                                   std::string(io().tooltip_says.view()));
    }
    pushed.clips = has.clips;
    if (pushed.clips)
        window.push_content_mask(bounds, radii_px(look.corner_radii, window.rem_size()));
    pushed.text_style = has.has_text_style;
    if (pushed.text_style)
        window.push_text_style(look.text);
    pushed.group = group_ && hitbox_;
    if (pushed.group)
        window.push_group_hitbox(*group_, *hitbox_);
    return pushed;
}

void Div::pop_own(const Pushed& pushed, Window& window) const {
    if (pushed.group)
        window.pop_group_hitbox(*group_);
    if (pushed.text_style)
        window.pop_text_style();
    if (pushed.clips)
        window.pop_content_mask();
    if (pushed.access_node)
        window.pop_access_node();
    if (pushed.dispatch_node)
        window.pop_dispatch_node();
    if (pushed.faded)
        window.pop_opacity();
}

}  // namespace kui
