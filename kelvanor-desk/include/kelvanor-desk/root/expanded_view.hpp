#pragma once
// Expanding one plot or widget of the active page to the page's whole main area, and back. The
// key works on the views directly: it is no staged command and leaves the layout revision alone.

#include <optional>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"

namespace kelvanor::desk::root {

// The plot or widget of the page's main rows drawn under the window point, as the page laid them
// out in its last frame.
std::optional<kui::EntityId> item_at(const TelemetryPage& page, kui::Point at, const kui::App& app);

// Collapses the active page's expanded view; false when none was expanded.
bool restore_expanded_view(const Root& root, kui::App& app);
// Collapses what is expanded, else expands the view under the pointer. Ignored while the
// window shows a dialog or a sheet.
void toggle_expanded_view(const Root& root, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk::root
