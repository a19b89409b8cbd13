// Absolutely positioned children of a flex container. They are placed against the container's
// padding box by their insets. With insets on both sides of an axis, auto margins share the
// space the box leaves between them; with no inset on an axis, the box sits where it would as
// the container's only flex item (its static position).

#include "layout/flex_layout.hpp"

namespace kui::layout {

namespace {

AbsoluteMargins absolute_margins(const NodeStyle& cs, float box_width) {
    AbsoluteMargins m;
    for (int i = 0; i < 4; ++i) {
        m.is_auto[i] = cs.margin[i].is_auto();
        m.value[i] = cs.margin[i].resolve_or_zero(box_width);
    }
    return m;
}

// The offset of the margin box's start between two insets `space` apart. Both margins auto:
// they take equal shares, except that across (axis 0) a box too wide keeps a zero leading
// margin, as left-to-right text does; one auto margin takes all that is left.
float between_insets(const AbsoluteMargins& m, int axis, float space, float size) {
    float free = space - size - axis_sum(m.value, axis);
    bool lead_auto = m.is_auto[lead(axis)];
    bool trail_auto = m.is_auto[trail(axis)];
    if (lead_auto && trail_auto)
        return axis == 0 && free < 0 ? 0.f : free / 2;
    if (lead_auto)
        return free;
    return 0;
}

// The offset of the margin box's start within the content box for a sole item aligned by
// `justify` (main axis) or `align` (cross axis); `reversed` when that axis starts at its end.
float sole_item_offset(float free, bool centred, bool at_end, bool reversed) {
    float offset = centred ? free / 2 : at_end ? free : 0;
    return reversed ? free - offset : offset;
}

float size_along(Size container, int axis) {
    return axis == 0 ? container.width : container.height;
}

bool justify_centres(JustifyContent j) {
    return j == JustifyContent::center || j == JustifyContent::space_around ||
           j == JustifyContent::space_evenly;
}

// The static position's offset of the margin box within the content box along `axis`, where
// `free` is what the box leaves of the content box.
float static_offset(const NodeStyle& ps, const NodeStyle& cs, int axis, float free) {
    if (axis == (is_row(ps.direction) ? 0 : 1))
        return sole_item_offset(free, justify_centres(ps.justify),
                                ps.justify == JustifyContent::end, is_reverse(ps.direction));
    AlignItems align = cs.align_self.value_or(ps.align_items);
    return sole_item_offset(free, align == AlignItems::center, align == AlignItems::end,
                            ps.wrap == FlexWrap::wrap_reverse);
}

}  // namespace

void FlexLayout::layout_absolute(const Container& c, LayoutId child_id, Size container) {
    Node& child = nodes_[child_id];
    const NodeStyle& cs = child.style();
    const NodeStyle& ps = c.style;
    // The padding box, which insets and fractions refer to.
    std::array<float, 2> box = {container.width - axis_sum(ps.border, 0),
                                container.height - axis_sum(ps.border, 1)};
    AbsoluteMargins margin = absolute_margins(cs, box[0]);
    Size size = layout_absolute_size(child_id, box, margin);
    float size_px[2] = {size.width, size.height};
    float pos[2];
    for (int axis = 0; axis < 2; ++axis) {
        auto a = cs.inset[lead(axis)].resolve(box[axis]);
        auto b = cs.inset[trail(axis)].resolve(box[axis]);
        float border_lead = ps.border[lead(axis)];
        if (a && b) {
            float space = box[axis] - *a - *b;
            pos[axis] = border_lead + *a + margin.value[lead(axis)] +
                        between_insets(margin, axis, space, size_px[axis]);
        } else if (a) {
            pos[axis] = border_lead + *a + margin.value[lead(axis)];
        } else if (b) {
            pos[axis] = border_lead + box[axis] - *b - margin.value[trail(axis)] - size_px[axis];
        } else {
            float content = size_along(container, axis) - c.pb_axis[axis];
            float free = content - size_px[axis] - axis_sum(margin.value, axis);
            pos[axis] =
                c.pb[lead(axis)] + static_offset(ps, cs, axis, free) + margin.value[lead(axis)];
        }
    }
    child.location = {pos[0], pos[1]};
}

// The size is styled, else spans the insets on both sides, else comes from the content; never
// below the box's padding and border. Lays the child out at that size.
Size FlexLayout::layout_absolute_size(LayoutId child_id, std::array<float, 2> box,
                                      const AbsoluteMargins& margin) {
    const NodeStyle& cs = nodes_[child_id].style();
    Known box_known{box[0], box[1]};
    auto child_pb = padding_border(cs, box[0]);
    Known size{};
    for (int axis = 0; axis < 2; ++axis) {
        auto [lo, hi] = limits(cs, axis, box[axis]);
        auto a = cs.inset[lead(axis)].resolve(box[axis]);
        auto b = cs.inset[trail(axis)].resolve(box[axis]);
        if (auto sz = size_dim(cs, axis).resolve(box[axis]))
            size[axis] = clamp_size(*sz, lo, hi);
        else if (a && b)
            size[axis] = clamp_size(
                std::max(0.f, box[axis] - *a - *b - axis_sum(margin.value, axis)), lo, hi);
        if (size[axis])
            size[axis] = std::max(*size[axis], axis_sum(child_pb, axis));
    }
    if (cs.aspect_ratio && *cs.aspect_ratio > 0) {
        if (size[0] && !size[1])
            size[1] = *size[0] / *cs.aspect_ratio;
        if (size[1] && !size[0])
            size[0] = *size[1] * *cs.aspect_ratio;
    }
    // Content wraps at the containing block's width but is as tall as it needs: a popup hanging
    // from a short row is not squeezed into the row's height.
    Avail avail{AvailableSpace::definite(box[0]), AvailableSpace::max_content()};
    if (!size[0] || !size[1]) {
        Size content = compute(child_id, size, avail, box_known, false);
        if (!size[0])
            size[0] = content.width;
        if (!size[1])
            size[1] = content.height;
    }
    return compute(child_id, size,
                   {AvailableSpace::definite(*size[0]), AvailableSpace::definite(*size[1])},
                   box_known, true);
}

}  // namespace kui::layout
