/*
 * Works out how fast a box should scroll while the pointer is near or past its top or bottom edge,
 * and resets a running auto-scroll.
 */
#include "orsolt-ui/scroll/auto_scroll.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

// Lengths at 14 px per rem.
constexpr float zone_px = 16;
constexpr float full_depth_px = 96;
constexpr float slowest_px = 12;
constexpr float fastest_extra_px = 52;
constexpr float design_rem_px = 14;

}  // namespace

// Negative below, positive above, nothing in between. At rem 14, a box from 0 to 200 has its lower
// zone from 184; pointer 232 is 48 deep, half of 96, giving -(12 + 26) = -38.
std::optional<float> auto_scroll_speed(float pointer_y, float box_top, float box_height,
                                       float rem) {
    float zone = zone_px / design_rem_px * rem;
    float bottom = box_height + box_top - zone;
    float top = box_top + zone;
    float depth = 0;
    float divisor = 0;
    if (pointer_y > bottom) {
        depth = pointer_y - bottom;
        divisor = design_rem_px;
    } else if (pointer_y < top) {
        depth = top - pointer_y;
        divisor = -design_rem_px;
    } else {
        return std::nullopt;
    }
    float full = full_depth_px / design_rem_px * rem;
    return -(slowest_px + fastest_extra_px * std::min(depth / full, 1.f)) / divisor * rem;
}

void auto_scroll_stop(AutoScrollState& state, kui::Task<>& slot) {
    state.active = 0;
    slot = kui::Task<>();
}

}  // namespace orsolt::ui
