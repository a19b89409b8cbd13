#pragma once
// The workspace as the bridge offers it to the assistant side: the "workspace" area (the pages in
// tab order with their layout items, the active page and a revision that rises with every
// publication), published at start and after every change of the page list or of a page, and
// the UI adapter that commits the cursor commands prepared against it.

#include "kelvanor-desk/bridge/publication_scheduler.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view workspace_area = "workspace";

// The recipe, the observers that schedule it and its first publication; nothing without a root
// view in the main window.
void add_workspace_publication(kui::App& app, PublicationScheduler& scheduler,
                               kui::WindowHandle main_window);

// The workspace revision after a change just committed: the one its next publication carries
// (the observers of the root view and its pages ask for that publication).
std::uint64_t workspace_revision_now(const kui::App& app);

// The "cursor" feature's commit: the staged edit lands while the cursor still holds the value
// it was prepared from.
void add_cursor_commit_adapter(kui::App& app);

}  // namespace kelvanor::desk
