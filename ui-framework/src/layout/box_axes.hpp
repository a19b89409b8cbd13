#pragma once
// Reading a node's style by axis (0 horizontal, 1 vertical) and the small size rules the layout
// steps share.

#include <algorithm>
#include <array>
#include <optional>

#include "layout/layout_node.hpp"

namespace kui::layout {

inline bool is_row(FlexDirection d) {
    return d == FlexDirection::row || d == FlexDirection::row_reverse;
}
inline bool is_reverse(FlexDirection d) {
    return d == FlexDirection::row_reverse || d == FlexDirection::column_reverse;
}

inline const Dim& size_dim(const NodeStyle& s, int axis) {
    return axis == 0 ? s.width : s.height;
}
inline const Dim& min_dim(const NodeStyle& s, int axis) {
    return axis == 0 ? s.min_width : s.min_height;
}
inline const Dim& max_dim(const NodeStyle& s, int axis) {
    return axis == 0 ? s.max_width : s.max_height;
}

// The leading and trailing side of an axis.
inline int lead(int axis) {
    return axis == 0 ? left : top;
}
inline int trail(int axis) {
    return axis == 0 ? right : bottom;
}

inline float clamp_size(float v, std::optional<float> lo, std::optional<float> hi) {
    if (hi)
        v = std::min(v, *hi);
    if (lo)
        v = std::max(v, *lo);
    return v;
}

inline std::optional<float> clamp_opt(std::optional<float> v, std::optional<float> lo,
                                      std::optional<float> hi) {
    if (!v)
        return v;
    return clamp_size(*v, lo, hi);
}

// A box's minimum and maximum size in an axis, resolved against the containing size.
struct Limits {
    std::optional<float> lo;
    std::optional<float> hi;
    float clamp(float v) const { return clamp_size(v, lo, hi); }
};

inline Limits limits(const NodeStyle& s, int axis, std::optional<float> containing) {
    if (!s.has_limits[axis])
        return {};
    return {min_dim(s, axis).resolve(containing), max_dim(s, axis).resolve(containing)};
}

inline AvailableSpace shrink_available(AvailableSpace a, float by) {
    if (a.is_definite())
        return AvailableSpace::definite(std::max(0.f, a.value - by));
    return a;
}

// Padding (fractions of the containing width, as on the web) plus border, per side.
inline std::array<float, 4> padding_border(const NodeStyle& s, std::optional<float> parent_width) {
    if (s.padding_is_fixed)
        return s.fixed_padding_border;
    std::array<float, 4> pb{};
    for (int i = 0; i < 4; ++i)
        pb[i] = s.padding[i].resolve_or_zero(parent_width) + s.border[i];
    return pb;
}

// How far a relatively positioned box moves from its place in the flow, as on the web: the
// leading inset of an axis pushes it forward, else the trailing one pulls it back; fractions are
// of the containing content box. The box's place in the flow, and its siblings', stay as they were.
inline Point relative_offset(const NodeStyle& s, const std::array<std::optional<float>, 2>& inner) {
    if (!s.has_insets)
        return {};
    float shift[2] = {0, 0};
    for (int axis = 0; axis < 2; ++axis) {
        if (auto a = s.inset[lead(axis)].resolve(inner[axis]))
            shift[axis] = *a;
        else if (auto b = s.inset[trail(axis)].resolve(inner[axis]))
            shift[axis] = -*b;
    }
    return {shift[0], shift[1]};
}

inline float axis_sum(const std::array<float, 4>& sides, int axis) {
    return sides[lead(axis)] + sides[trail(axis)];
}

}  // namespace kui::layout
