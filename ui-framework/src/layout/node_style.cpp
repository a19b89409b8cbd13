#include "layout/layout_node.hpp"

namespace kui::layout {

namespace {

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
    auto fraction = [](const Dim& d) { return d.kind == Dim::Kind::fraction; };
    n.uses_parent_size = fraction(n.width) || fraction(n.height) || fraction(n.min_width) ||
                         fraction(n.min_height) || fraction(n.max_width) || fraction(n.max_height);
    for (const Dim& d : n.padding)
        n.uses_parent_size |= fraction(d);
    return n;
}

}  // namespace kui::layout
