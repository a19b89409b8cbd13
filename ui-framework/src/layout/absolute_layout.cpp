// Absolutely positioned children of a flex container: placed against the container's padding
// box by their insets; with no inset on an axis they stay at the start of the content box.

#include "layout/flex_layout.hpp"

namespace kui::layout {

void FlexLayout::layout_absolute(const Container& c, LayoutId child_id, Size container) {
    Node& child = nodes_[child_id];
    const NodeStyle& cs = child.style;
    const NodeStyle& ps = c.style;
    float box[2] = {container.width - ps.border[left] - ps.border[right],
                    container.height - ps.border[top] - ps.border[bottom]};
    Known box_known{box[0], box[1]};
    std::array<float, 4> margin{};
    for (int i = 0; i < 4; ++i)
        margin[i] = cs.margin[i].resolve_or_zero(box[0]);
    Known size{};
    for (int axis = 0; axis < 2; ++axis) {
        auto lo = min_dim(cs, axis).resolve(box[axis]);
        auto hi = max_dim(cs, axis).resolve(box[axis]);
        if (auto sz = size_dim(cs, axis).resolve(box[axis])) {
            size[axis] = clamp_size(*sz, lo, hi);
            continue;
        }
        auto a = cs.inset[lead(axis)].resolve(box[axis]);
        auto b = cs.inset[trail(axis)].resolve(box[axis]);
        if (a && b)
            size[axis] = clamp_size(
                std::max(0.f, box[axis] - *a - *b - margin[lead(axis)] - margin[trail(axis)]), lo,
                hi);
    }
    if (cs.aspect_ratio && *cs.aspect_ratio > 0) {
        if (size[0] && !size[1])
            size[1] = *size[0] / *cs.aspect_ratio;
        if (size[1] && !size[0])
            size[0] = *size[1] * *cs.aspect_ratio;
    }
    Avail avail{AvailableSpace::definite(box[0]), AvailableSpace::definite(box[1])};
    if (!size[0] || !size[1]) {
        Size content = compute(child_id, size, avail, box_known, false);
        if (!size[0])
            size[0] = content.width;
        if (!size[1])
            size[1] = content.height;
    }
    compute(child_id, size,
            {AvailableSpace::definite(*size[0]), AvailableSpace::definite(*size[1])}, box_known,
            true);
    auto pb = padding_border(ps, std::nullopt);
    float pos[2];
    for (int axis = 0; axis < 2; ++axis) {
        auto a = cs.inset[lead(axis)].resolve(box[axis]);
        auto b = cs.inset[trail(axis)].resolve(box[axis]);
        float border_lead = ps.border[lead(axis)];
        if (a) {
            pos[axis] = border_lead + *a + margin[lead(axis)];
        } else if (b) {
            pos[axis] = border_lead + box[axis] - *b - margin[trail(axis)] - *size[axis];
        } else {
            pos[axis] = pb[lead(axis)] + margin[lead(axis)];
        }
    }
    child.location = {pos[0], pos[1]};
}

}  // namespace kui::layout
