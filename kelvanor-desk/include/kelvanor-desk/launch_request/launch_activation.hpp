#pragma once
// Where every launch request ends, on the UI thread: the one of this start, those forwarded by
// later starts and those the system sends. The main window comes to the front and the request
// goes to its root view; a request for a window that is gone is dropped without a message.

#include "kelvanor-desk/launch_request/launch_request.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

void activate_main_window_for_launch(const LaunchRequest& request, kui::WindowHandle main_window,
                                     kui::App& app);

}  // namespace kelvanor::desk
