#pragma once

#include <cstdint>
#include <optional>

#include "ui-framework/element_id.hpp"
#include "ui-framework/geometry.hpp"

namespace kui {

enum class HitboxBehavior {
    normal,
    // Hitboxes painted below this one are not hovered while the mouse is over it.
    block_mouse,
    // Hitboxes painted below this one take no part in a press while the mouse is over it; the
    // hover, the wheel and the release still reach them, and this one itself is hovered by
    // nothing but the press.
    block_press,
};

// A region that takes part in hit-testing this frame. Hitboxes inserted later lie on top.
struct Hitbox {
    std::uint64_t id = 0;
    Bounds bounds;
    HitboxBehavior behavior = HitboxBehavior::normal;
};

}  // namespace kui
