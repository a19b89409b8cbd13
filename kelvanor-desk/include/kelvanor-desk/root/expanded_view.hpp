#pragma once
// Expanding one plot or widget of the active page to the page's whole main area, and back. The
// key works on the views directly: it is no staged command and leaves the layout revision alone.

#include <optional>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"

namespace kelvanor::desk::root {

// The plot or widget drawn under the window point in its last frame: the page's own rows first,
// then those of its side column.
std::optional<kui::EntityId> item_at(const TelemetryPage& page, kui::Point at, const kui::App& app);

// Collapses the active page's expanded view; false when none was expanded.
bool restore_expanded_view(const Root& root, kui::App& app);
// Leaves a docked video's full-window view, else collapses what is expanded, else shows the videos
// under the pointer over the whole window or expands the plot or widget under it. Ignored while
// the window shows a dialog or a sheet.
void toggle_expanded_view(const Root& root, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk::root
