#pragma once
// The workspace as its publication copies it on the UI thread: the root view's page summaries
// and active page, and each page's saved form, shared and unchangeable. It compares by content,
// so the revision is counted without writing anything; the record is written off the UI thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/persistence/page_form.hpp"
#include "kelvanor-desk/root/workspace_summary.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

namespace root {
class Root;
}

// A page's saved form; two are equal when they hold the same page, rows shared or not.
struct SavedPage {
    std::shared_ptr<const PageForm> form;
    friend bool operator==(const SavedPage& a, const SavedPage& b);
};

// Records compared as they are written: a number that is not finite is written as null, so any
// two such numbers are the same.
bool same_published_page(const application::records::workspace::PublishedPage& a,
                         const application::records::workspace::PublishedPage& b);

struct WorkspaceSnapshot {
    root::WorkspaceSummary summary;
    std::vector<SavedPage> saved;  // in tab order, as the summary's pages
    friend bool operator==(const WorkspaceSnapshot& a, const WorkspaceSnapshot& b);
};

WorkspaceSnapshot capture_workspace_snapshot(const root::Root& view, const kui::App& app);

// The "workspace" record: "pages" (each summary with its item configurations and its saved
// page), "active_page", "contract_version", "skill_version" and "revision"; without a snapshot
// (no root view) only "revision". The configuration index is left to the caller.
application::Json write_workspace_snapshot(const std::optional<WorkspaceSnapshot>& snapshot,
                                           std::uint64_t revision);

// The main window's workspace as its publication captures it now, under the revision that this
// capture counts; no snapshot without a root view, revision 0 before the publication was added.
struct WorkspaceCapture {
    std::optional<WorkspaceSnapshot> snapshot;
    std::uint64_t revision = 0;
};
WorkspaceCapture capture_workspace_now(const kui::App& app);

// The snapshot counted under `revision`, while it is one of the last few revisions counted.
std::optional<WorkspaceSnapshot> workspace_snapshot_at(const kui::App& app, std::uint64_t revision);

}  // namespace kelvanor::desk
