#pragma once
// `kelvanor_desk --design-gallery`: opens the widget kit's design gallery in a window of its own
// and returns when that window closes.

#include "kelvanor-desk/components/select_items/select_kinds_gallery.hpp"

#include "ui-framework/app.hpp"

#include <expected>

namespace kelvanor::desk {

// The program's pickers whose titles are elements: the palette's swatch beside its name.
SelectTitleElements design_gallery_title_elements();

// Gives the app the kit's files, starts the kit and opens the gallery's window.
std::expected<kui::WindowHandle, kui::UiError> open_gallery_window(kui::App& app);

// Returns the process exit code: 0 once the window has closed, 1 when it could not open.
int run_design_gallery();

}  // namespace kelvanor::desk
