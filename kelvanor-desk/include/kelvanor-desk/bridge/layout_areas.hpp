#pragma once
// The pages' geometry as the bridge offers it to the assistant side: the "layout" area (each
// page's id, name, layout items and side column, drawn from the workspace publication) under a
// revision of its own that rises only when that geometry changes, and the UI side of the
// layout commands, which reorder or resize the rows of a page or the widgets of a widget row.

#include <cstdint>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// The recipe and its first publication; the workspace's observers request it with their own.
// Needs the workspace publication (add_workspace_publication) first.
void add_layout_publication(kui::App& app, PublicationScheduler& scheduler);

// The layout revision as it would be published now; zero before the publication was added.
std::uint64_t layout_revision_now(const kui::App& app);

// The workspace and layout revisions after a change just committed, both from one capture of the
// workspace; zero for an area this program does not publish.
struct PageAreaRevisions {
    std::uint64_t workspace = 0;
    std::uint64_t layout = 0;
};
PageAreaRevisions page_area_revisions_now(const kui::App& app);

// Registers the "layout" feature's commit.
void add_layout_commit_adapter(kui::App& app);

}  // namespace kelvanor::desk
