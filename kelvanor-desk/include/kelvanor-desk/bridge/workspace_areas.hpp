#pragma once
// The workspace as the bridge offers it to the assistant side: the "workspace" area (the pages in
// tab order with their layout items, saved configurations and settings objects with the index
// that finds them, the active page and a revision that rises whenever that content changes),
// published at start and after every change of the page list or of a page.

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-application/scripts/script_usages.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view workspace_area = "workspace";

// How long the pages stay unchanged before the library scripts they use are walked again.
inline constexpr std::chrono::milliseconds script_usage_delay{1000};

// The recipe, the observers that schedule it and its first publication; nothing without a root
// view in the main window. A second after the last change of the workspace revision (the page
// list, a page's content, the plot or widget a page singles out), the pages are walked for the
// library scripts they use and that index is published into `script_usages` (when given) under
// the revision walked; until then the usages are answered as being updated.
void add_workspace_publication(kui::App& app, PublicationScheduler& scheduler,
                               kui::WindowHandle main_window,
                               std::shared_ptr<application::ScriptUsageCell> script_usages = {});

// The workspace changed: the walk of the pages' library scripts waits a second from now, the one
// waiting is dropped.
void restart_script_usage_walk(kui::App& app);

// Asks for the workspace to be published again (ignored in a program that does not publish it).
void request_workspace_areas(kui::App& app);

// The workspace revision after a change just committed: the one its next publication carries
// (the observers of the root view and its pages ask for that publication).
std::uint64_t workspace_revision_now(const kui::App& app);

// A change committed that left the workspace's content as it was still raises the revision by
// one; the new revision, which the commit's own request publishes. 0 before the publication was
// added.
std::uint64_t raise_workspace_revision(const kui::App& app);

// The workspace revision the assistant reads: that of the last publication taken, which lags
// behind a change until the change is published. None before the first publication.
std::optional<std::uint64_t> workspace_revision_published(const kui::App& app);

// The text that confirms deleting a library script: the script with its file revision and its
// usages in the open workspace, as the last walk found them; when none of the current workspace
// has landed (a walk waits for the pages to settle), the workspace is walked on the background
// executor. Without a workspace publication nothing uses the script.
kui::Task<std::expected<std::string, application::ApplicationError>> script_delete_confirmation(
    kui::App& app, std::string script_path, std::string file_revision);

// The workspace record as it would be published now, under that revision; null before the
// publication was added.
application::Json workspace_document_now(const kui::App& app);

// What the workspace publication carries beside its record: each page's saved configuration as
// it was first counted under the revision that stands now, shared, so that one revision always
// carries the very same configurations. Empty before the publication was added.
application::Payload workspace_configurations_now(const kui::App& app);

}  // namespace kelvanor::desk
