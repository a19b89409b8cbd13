/*
 * Layers partial styles over one another and resolves them onto a complete one. A refinement holds
 * optionals, where an empty one means no opinion, so both steps copy just what is present.
 * StyleRefinement::refine merges a later refinement into an earlier one through the take
 * overloads, and refined writes the result onto a Style through the apply overloads. Merging two
 * refinements and then resolving gives the same Style as resolving them one after the other,
 * earlier first.
 */
#include "ui-framework/style.hpp"

namespace kui {

namespace {

// Presence decides, not value: a later zero replaces an earlier 8, while an empty later leaves the
// 8. Merging therefore can't turn a set field back to empty.
template <class T>
void take(std::optional<T>& into, const std::optional<T>& later) {
    if (later)
        into = later;
}
// Each edge merges by itself: top 4 and left 8, refined by a later top 0, become top 0 and left 8.
template <class T>
void take(Edges<std::optional<T>>& into, const Edges<std::optional<T>>& later) {
    take(into.top, later.top);
    take(into.right, later.right);
    take(into.bottom, later.bottom);
    take(into.left, later.left);
}
template <class T>
void take(SizeOf<std::optional<T>>& into, const SizeOf<std::optional<T>>& later) {
    take(into.width, later.width);
    take(into.height, later.height);
}
template <class T>
void take(Corners<std::optional<T>>& into, const Corners<std::optional<T>>& later) {
    take(into.top_left, later.top_left);
    take(into.top_right, later.top_right);
    take(into.bottom_right, later.bottom_right);
    take(into.bottom_left, later.bottom_left);
}

// The target is a plain value here, so the optional is unwrapped; when it is empty the base value
// stays.
template <class T>
void apply(T& into, const std::optional<T>& r) {
    if (r)
        into = *r;
}
template <class T>
void apply(Edges<T>& into, const Edges<std::optional<T>>& r) {
    apply(into.top, r.top);
    apply(into.right, r.right);
    apply(into.bottom, r.bottom);
    apply(into.left, r.left);
}
template <class T>
void apply(SizeOf<T>& into, const SizeOf<std::optional<T>>& r) {
    apply(into.width, r.width);
    apply(into.height, r.height);
}
template <class T>
void apply(Corners<T>& into, const Corners<std::optional<T>>& r) {
    apply(into.top_left, r.top_left);
    apply(into.top_right, r.top_right);
    apply(into.bottom_right, r.bottom_right);
    apply(into.bottom_left, r.bottom_left);
}

}  // namespace

// A field needs its line both here and in refined; missing here, a later value is silently dropped
// during merging.
void StyleRefinement::refine(const StyleRefinement& later) {
    take(display, later.display);
    take(overflow_x, later.overflow_x);
    take(overflow_y, later.overflow_y);
    take(position, later.position);
    take(visibility, later.visibility);
    take(inset_value, later.inset_value);
    take(size_value, later.size_value);
    take(min_size, later.min_size);
    take(max_size, later.max_size);
    take(aspect_ratio_value, later.aspect_ratio_value);
    take(margin, later.margin);
    take(padding, later.padding);
    take(border_widths, later.border_widths);
    take(gap_value, later.gap_value);
    take(flex_direction, later.flex_direction);
    take(flex_wrap_value, later.flex_wrap_value);
    take(align_items, later.align_items);
    take(align_self, later.align_self);
    take(align_content, later.align_content);
    take(justify_content, later.justify_content);
    take(flex_grow_value, later.flex_grow_value);
    take(flex_shrink_value, later.flex_shrink_value);
    take(flex_basis_value, later.flex_basis_value);
    take(background, later.background);
    take(border_color_value, later.border_color_value);
    take(corner_radii, later.corner_radii);
    take(box_shadows, later.box_shadows);
    take(opacity_value, later.opacity_value);
    take(mouse_cursor, later.mouse_cursor);
    text.refine(later.text);
}

// Takes the base by value, so the caller's Style is left as it was and the changed copy is
// returned.
Style refined(Style base, const StyleRefinement& r) {
    apply(base.display, r.display);
    // The refinement keeps the two axes as separate fields, while Style groups them under
    // overflow.
    apply(base.overflow.x, r.overflow_x);
    apply(base.overflow.y, r.overflow_y);
    apply(base.position, r.position);
    apply(base.visibility, r.visibility);
    apply(base.inset, r.inset_value);
    apply(base.size, r.size_value);
    apply(base.min_size, r.min_size);
    apply(base.max_size, r.max_size);
    // This field takes the optional itself, not its content. apply can't be used for such fields,
    // since T would be deduced as two different types; the guard keeps an empty refinement from
    // erasing the base value.
    if (r.aspect_ratio_value)
        base.aspect_ratio = r.aspect_ratio_value;
    apply(base.margin, r.margin);
    apply(base.padding, r.padding);
    apply(base.border_widths, r.border_widths);
    apply(base.gap, r.gap_value);
    apply(base.flex_direction, r.flex_direction);
    apply(base.flex_wrap, r.flex_wrap_value);
    if (r.align_items)
        base.align_items = r.align_items;
    if (r.align_self)
        base.align_self = r.align_self;
    if (r.align_content)
        base.align_content = r.align_content;
    if (r.justify_content)
        base.justify_content = r.justify_content;
    apply(base.flex_grow, r.flex_grow_value);
    apply(base.flex_shrink, r.flex_shrink_value);
    apply(base.flex_basis, r.flex_basis_value);
    if (r.background)
        base.background = r.background;
    if (r.border_color_value)
        base.border_color = r.border_color_value;
    apply(base.corner_radii, r.corner_radii);
    apply(base.box_shadows, r.box_shadows);
    if (r.opacity_value)
        base.opacity = r.opacity_value;
    if (r.mouse_cursor)
        base.mouse_cursor = r.mouse_cursor;
    // Text is merged rather than resolved, so fields set by neither side remain empty in the
    // result.
    base.text.refine(r.text);
    return base;
}

}  // namespace kui
