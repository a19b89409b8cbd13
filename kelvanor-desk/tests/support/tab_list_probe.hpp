#pragma once
// What the tests read of a tab list as a window draws it: its tabs and their remove tiles.

#include <optional>
#include <string>
#include <vector>

#include "ui-framework/window.hpp"

namespace kelvanor::desk::testing {

// The tabs drawn in `window`, from left to right.
std::vector<kui::Window::AccessNode> tabs_left_to_right(kui::Window& window);

// The label of the selected tab; empty when none is.
std::string selected_tab_label(kui::Window& window);

// The centre of the remove tile drawn on `tab`, which shows while the pointer rests on it.
std::optional<kui::Point> remove_tile_on(kui::Window& window, const kui::Window::AccessNode& tab);

}  // namespace kelvanor::desk::testing
