#pragma once
// The properties of a StyleRefinement, one per member, so that a style call can say which it
// sets and an element can hold only those.

#include <cstdint>

namespace kui {

enum class StyleMember : std::uint8_t {
    display,
    overflow_x,
    overflow_y,
    position,
    visibility,
    inset_value,
    size_value,
    min_size,
    max_size,
    aspect_ratio_value,
    margin,
    padding,
    border_widths,
    gap_value,
    flex_direction,
    flex_wrap_value,
    align_items,
    align_self,
    align_content,
    justify_content,
    flex_grow_value,
    flex_shrink_value,
    flex_basis_value,
    background,
    border_color_value,
    corner_radii,
    box_shadows,
    opacity_value,
    mouse_cursor,
    text,
};

}  // namespace kui
