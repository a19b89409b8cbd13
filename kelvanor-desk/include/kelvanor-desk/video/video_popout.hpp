#pragma once
// The video panel in a window of its own ("popped out"): the window opens where it was last
// closed, draws the kit's title bar over the panel on the application's dark surface, and takes
// the video shortcuts at once. While it is open the main window shows no video panel; closing
// it docks the panel back.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr const char* video_window_role = "video";
inline constexpr const char* video_window_label = "Video panel";

// Opens the pop-out window, or refreshes the one already open. A window that cannot be opened
// leaves the panel docked.
void pop_out_video_panel(kui::App& app);
// Closes the pop-out window, if one is open.
void dock_video_panel(kui::App& app);

}  // namespace kelvanor::desk
