#pragma once
// The compass of a turned map: a small badge at the bottom right of the map whose arrow points
// north. An upright map needs none.

#include <array>
#include <optional>

#include "ui-framework/element.hpp"
#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

// The north arrow drawn in `bounds` for a map turned by `degrees`: tip, right barb, notch, left
// barb. None for an upright map (0 of either sign) or a turn that is not a number.
std::optional<std::array<kui::Point, 4>> compass_arrow(kui::Bounds bounds, float degrees);

// The badge, absolutely placed in the map area that holds it; none when there is no arrow.
std::optional<kui::AnyElement> compass_badge(float degrees);

}  // namespace kelvanor::desk
