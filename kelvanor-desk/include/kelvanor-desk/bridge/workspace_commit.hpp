#pragma once
// The UI side of the assistant's page commands and of its navigation: page names, settings,
// order and selection ("workspace"), and the page's expanded plot or widget with the selected
// page ("navigation"). Each lands only while the workspace is still published under the
// revision the command was prepared against, and only from what the command recorded as its
// starting point, forward as much as when the assistant's history undoes or redoes it.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/context_links/view_link.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

void add_workspace_commit_adapters(kui::App& app);

// Follows a kelvanor://analysis link in the main window: selects the linked page and shows the
// linked plot or widget expanded over it, or the page's own layout when the link names the page;
// whether anything changed. Refused, changing nothing: an invalid link; busy (250 ms) while a
// dialog or sheet is open; more than 128 pages; a page, plot or widget no longer there (axes,
// traces and widget rows are not linkable); more than 16 loaded outings for a link with sources;
// sources no longer loaded (details "missing_sources"); and the view commit's own refusals.
std::expected<bool, application::ApplicationError> open_analysis_link(
    const application::records::context_links::ViewLink& link, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
