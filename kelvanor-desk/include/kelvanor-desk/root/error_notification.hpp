#pragma once
// The one way the root view's loaders tell the user that something failed: an error
// notification of the widget kit in the window that started the work. A window that has gone
// takes no notification, and nothing is logged for it.

#include <string>

#include "ui-framework/app.hpp"

namespace kelvanor::desk::root {

void show_error_notification(kui::Window& window, kui::App& app, std::string text);
void show_error_notification(kui::WindowHandle window, kui::App& app, std::string text);
// A success notification ("Saved"); a window that has gone takes none.
void show_success_notification(kui::WindowHandle window, kui::App& app, std::string text);
// A warning notification; a window that has gone takes none.
void show_warning_notification(kui::WindowHandle window, kui::App& app, std::string text);

}  // namespace kelvanor::desk::root
