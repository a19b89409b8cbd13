#pragma once
// The video panel in a window of its own ("popped out"): the window opens where it was last
// closed, draws the kit's title bar over the panel on the application's dark surface, and takes
// the video shortcuts at once. While it is open the main window shows no video panel; closing
// it docks the panel back.

#include "kelvanor-desk-model/state/persisted_entities.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr const char* video_window_role = "video";
inline constexpr const char* video_window_label = "Video panel";

// Opens the pop-out window, or refreshes the one already open. A window that cannot be opened
// leaves the panel docked.
void pop_out_video_panel(kui::App& app);
// Closes the pop-out window for a while, if one is open: the layout still records the panel as
// popped out. The program's end closes it this way, so the next start opens it again.
void suspend_video_popout(kui::App& app);
// Keeps the layout's record of a popped-out panel in step with the panel, and opens the window
// again when the record says it was open when the last run ended.
void keep_popout_in_layout(const kui::Entity<LayoutState>& layout, kui::App& app);

}  // namespace kelvanor::desk
