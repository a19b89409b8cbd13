/*
 * Turns a public style into the NodeStyle that the layout steps read, with rems resolved to pixels
 * and fractions kept until a containing size is known. node_style_from converts a full Style;
 * set_node_style copies the converted default style and lets the properties set in the refinement
 * override it in place. Both convert lengths through dim and end in derive, which computes the
 * flags and padding sums from the finished lengths. A property handled in one path needs its
 * counterpart in the other, or the two give different styles.
 */
#include "layout/layout_node.hpp"

namespace kui::layout {

namespace {

// A fraction stays a fraction, since Dim::resolve needs the containing size: 0.5 becomes 200 px
// only in a 400 px container, while 1.5 rem at a rem of 16 becomes 24 points at once.
Dim dim(const Length& l, float rem) {
    if (l.is_auto)
        return {};
    if (l.definite.kind == DefiniteLength::Kind::fraction)
        return {Dim::Kind::fraction, l.definite.fraction};
    return {Dim::Kind::points, l.definite.absolute.to_pixels(rem)};
}

Dim dim(const DefiniteLength& l, float rem) {
    return dim(Length(l), rem);
}

template <class T>
Sides sides(const Edges<T>& e, float rem) {
    return {dim(e.top, rem), dim(e.right, rem), dim(e.bottom, rem), dim(e.left, rem)};
}

template <class L>
void take(Dim& into, const std::optional<L>& l, float rem) {
    if (l)
        into = dim(*l, rem);
}

// Each side is overridden on its own: a refinement that sets just the left padding leaves the
// other three as they were.
template <class L>
void take(Sides& into, const Edges<std::optional<L>>& e, float rem) {
    take(into[top], e.top, rem);
    take(into[right], e.right, rem);
    take(into[bottom], e.bottom, rem);
    take(into[left], e.left, rem);
}

template <class T>
void take(T& into, const std::optional<T>& v) {
    if (v)
        into = *v;
}

// What follows from the properties: whether the node's lengths need its containing size, and
// its padding plus border where none is a fraction.
void derive(NodeStyle& n) {
    auto fraction = [](const Dim& d) { return d.kind == Dim::Kind::fraction; };
    n.padding_is_fixed = true;
    for (int side = 0; side < 4; ++side) {
        n.padding_is_fixed &= !fraction(n.padding[side]);
        // A fractional padding resolves against 0 and adds nothing, so its entry holds the border
        // alone, and padding_is_fixed is false to mark that. With 8 px of padding and a 1 px
        // border the entry is 9.
        n.fixed_padding_border[side] = n.padding[side].resolve_or_zero(0.f) + n.border[side];
    }
    n.has_limits = {!n.min_width.is_auto() || !n.max_width.is_auto(),
                    !n.min_height.is_auto() || !n.max_height.is_auto()};
    n.no_margins = true;
    // An auto margin has to clear the flag: FlexLayout::init_item reads no margins when it is set
    // and would miss the auto.
    for (const Dim& m : n.margin)
        n.no_margins &= m.kind == Dim::Kind::points && m.value == 0;
    n.has_insets = false;
    for (const Dim& inset : n.inset)
        n.has_insets |= !inset.is_auto();
    // Fractional margins and bases are left out: the parent's init_item resolves them against its
    // own inner size.
    n.uses_parent_size = fraction(n.width) || fraction(n.height) || fraction(n.min_width) ||
                         fraction(n.min_height) || fraction(n.max_width) ||
                         fraction(n.max_height) || !n.padding_is_fixed;
}

}  // namespace

NodeStyle node_style_from(const Style& s, float rem) {
    NodeStyle n;
    n.display_none = s.display == Display::none;
    n.absolute = s.position == Position::absolute;
    n.inset = sides(s.inset, rem);
    n.width = dim(s.size.width, rem);
    n.height = dim(s.size.height, rem);
    n.min_width = dim(s.min_size.width, rem);
    n.min_height = dim(s.min_size.height, rem);
    n.max_width = dim(s.max_size.width, rem);
    n.max_height = dim(s.max_size.height, rem);
    n.aspect_ratio = s.aspect_ratio;
    n.margin = sides(s.margin, rem);
    n.padding = sides(s.padding, rem);
    n.border = {s.border_widths.top.to_pixels(rem), s.border_widths.right.to_pixels(rem),
                s.border_widths.bottom.to_pixels(rem), s.border_widths.left.to_pixels(rem)};
    n.column_gap = dim(s.gap.width, rem);
    n.row_gap = dim(s.gap.height, rem);
    n.direction = s.flex_direction;
    n.wrap = s.flex_wrap;
    n.align_items = s.align_items.value_or(AlignItems::stretch);
    n.align_self = s.align_self;
    n.align_content = s.align_content.value_or(AlignContent::stretch);
    n.justify = s.justify_content.value_or(JustifyContent::start);
    n.grow = s.flex_grow;
    n.shrink = s.flex_shrink;
    n.basis = dim(s.flex_basis, rem);
    n.clips_x = s.overflow.x != Overflow::visible;
    n.clips_y = s.overflow.y != Overflow::visible;
    derive(n);
    return n;
}

void set_node_style(NodeStyle& n, const StyleRefinement& r, float rem) {
    static const NodeStyle unstyled = node_style_from(Style{}, 0);  // no rems in it
    // Nodes are reused between frames with their old own_style, so whatever the refinement leaves
    // unset must be overwritten here.
    n = unstyled;
    if (r.display)
        n.display_none = *r.display == Display::none;
    if (r.position)
        n.absolute = *r.position == Position::absolute;
    take(n.inset, r.inset_value, rem);
    take(n.width, r.size_value.width, rem);
    take(n.height, r.size_value.height, rem);
    take(n.min_width, r.min_size.width, rem);
    take(n.min_height, r.min_size.height, rem);
    take(n.max_width, r.max_size.width, rem);
    take(n.max_height, r.max_size.height, rem);
    // The target is itself optional, so the two-argument take could not deduce its type.
    if (r.aspect_ratio_value)
        n.aspect_ratio = r.aspect_ratio_value;
    take(n.margin, r.margin, rem);
    take(n.padding, r.padding, rem);
    const std::optional<AbsoluteLength>* borders[4] = {&r.border_widths.top, &r.border_widths.right,
                                                       &r.border_widths.bottom,
                                                       &r.border_widths.left};
    for (int side = 0; side < 4; ++side)
        if (*borders[side])
            n.border[side] = (*borders[side])->to_pixels(rem);
    take(n.column_gap, r.gap_value.width, rem);
    take(n.row_gap, r.gap_value.height, rem);
    take(n.direction, r.flex_direction);
    take(n.wrap, r.flex_wrap_value);
    take(n.align_items, r.align_items);
    if (r.align_self)
        n.align_self = r.align_self;
    take(n.align_content, r.align_content);
    take(n.justify, r.justify_content);
    take(n.grow, r.flex_grow_value);
    take(n.shrink, r.flex_shrink_value);
    take(n.basis, r.flex_basis_value, rem);
    if (r.overflow_x)
        n.clips_x = *r.overflow_x != Overflow::visible;
    if (r.overflow_y)
        n.clips_y = *r.overflow_y != Overflow::visible;
    // Comes last because the flags copied from the default style do not reflect the lengths merged
    // above.
    derive(n);
}

}  // namespace kui::layout
