#pragma once
// The one part of the main window's layout that lives outside any workspace and survives
// restarts: whether the video panel is shown in its own window. Kept under
// "outer_layout_state"; switching or restoring a workspace leaves it as it is.

#include <string_view>

#include "kelvanor-application/records/record_declaration.hpp"

namespace kelvanor::desk::root {

inline constexpr std::string_view outer_layout_state_key = "outer_layout_state";

// Stored as {"video_panel_popped_out": false}; the array form with at most one boolean reads
// too, a missing key reads as false and unknown keys are skipped.
struct LayoutState {
    bool video_panel_popped_out = false;
    static const application::RecordSpec<LayoutState>& spec();
    friend bool operator==(const LayoutState&, const LayoutState&) = default;
};

}  // namespace kelvanor::desk::root
