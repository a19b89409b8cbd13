#pragma once
// `kelvanor_desk --design-gallery`: opens the widget kit's design gallery in a window of its own
// and returns when that window closes.

#include "ui-framework/app.hpp"

#include <expected>

namespace kelvanor::desk {

// Gives the app the kit's files, starts the kit and opens the gallery's window.
std::expected<kui::WindowHandle, kui::UiError> open_gallery_window(kui::App& app);

// Returns the process exit code, 0, once the window has closed. A window that cannot open stops
// the program with the fatal error "open design gallery: {reason}".
int run_design_gallery();

}  // namespace kelvanor::desk
