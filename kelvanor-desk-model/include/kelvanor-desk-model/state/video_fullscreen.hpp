#pragma once
// Leaving full-screen video: the lap shown full screen in the video panel is the lap selection's
// full-screen lap, so escape in the main window (once no expanded view is left to restore) clears
// it, whichever view set it.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr const char* video_panel_log_target = "kelvanor_desk::video_panel";

// Clears the selection's full-screen lap and tells its observers; false (nothing done) when no
// lap is full screen or no selection is installed, so the key can mean something else.
bool leave_video_fullscreen(kui::App& app);

}  // namespace kelvanor::desk
