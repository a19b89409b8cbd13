#pragma once
// The one part of the main window's layout that lives outside any workspace and survives
// restarts: whether the video panel is shown in its own window. Kept under
// "outer_layout_state"; switching or restoring a workspace leaves it as it is. The record is the
// persisted state's own (one declaration, read and written by the persistent storage).

#include <string_view>

#include "kelvanor-desk-model/state/persisted_entities.hpp"

namespace kelvanor::desk::root {

inline constexpr std::string_view outer_layout_state_key = "outer_layout_state";

using desk::LayoutState;

}  // namespace kelvanor::desk::root
