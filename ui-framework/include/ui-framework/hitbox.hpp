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
};

// A region that takes part in hit-testing this frame. Hitboxes inserted later lie on top.
struct Hitbox {
    std::uint64_t id = 0;
    Bounds bounds;
    HitboxBehavior behavior = HitboxBehavior::normal;
};

}  // namespace kui
