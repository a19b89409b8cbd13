/*
 * Numbers and publishes the geometry of the workspace pages: their ids, names, items and side
 * columns. Every path starts from a workspace capture, which page_geometry reduces to those
 * members and layout_of pairs with a revision from the LayoutPublication global. The scheduler's
 * recipe turns that snapshot into JSON, while the two query functions return just the numbers.
 * layout_of reads the global unconditionally, so it has to be set first.
 */
#include "kelvanor-desk/bridge/layout_areas.hpp"

#include <algorithm>

#include "bridge/content_revision.hpp"
#include "bridge/workspace_snapshot.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
namespace layout = application::records::layout;

// Equality goes through same_layout_page, page by page and in order, so a different page count or
// page order makes two geometries unequal.
struct PageGeometry {
    std::vector<layout::LayoutPage> pages;
    friend bool operator==(const PageGeometry& a, const PageGeometry& b) {
        return std::ranges::equal(a.pages, b.pages, same_layout_page);
    }
};

struct LayoutPublication {
    RecordRevision<PageGeometry> revision;
};

// The members of each workspace page that make its geometry.
std::vector<layout::LayoutPage> page_geometry(const std::optional<WorkspaceSnapshot>& workspace) {
    std::vector<layout::LayoutPage> pages;
    // Without a workspace the geometry is an empty page list, which still gets a revision and is
    // written as an empty array.
    if (!workspace)
        return pages;
    for (const auto& page : workspace->summary.pages)
        pages.push_back(
            {.id = page.id, .name = page.name, .items = page.items, .column = page.column});
    return pages;
}

layout::LayoutSnapshot layout_of(const kui::App& app,
                                 const std::optional<WorkspaceSnapshot>& workspace) {
    // The 0 is a placeholder: the revision is worked out from the pages, so they have to be filled
    // in first.
    layout::LayoutSnapshot snapshot{.revision = 0, .pages = page_geometry(workspace)};
    snapshot.revision = app.global<LayoutPublication>().revision.of({snapshot.pages});
    return snapshot;
}

// A page's layout items are left out, not null, when they cannot be described, and so is a
// side column the page does not have.
Json write_layout(const layout::LayoutSnapshot& snapshot) {
    Json pages = Json::array();
    for (const layout::LayoutPage& page : snapshot.pages) {
        Json written = application::write_value<application::Record<layout::LayoutPage>>(page);
        for (const char* key : {"items", "column"}) {
            if (auto found = written.find(key); found != written.end() && found->is_null())
                written.erase(found);
        }
        pages.push_back(std::move(written));
    }
    Json document = Json::object();
    document["revision"] = snapshot.revision;
    document["pages"] = std::move(pages);
    return document;
}

layout::LayoutSnapshot current_layout(const kui::App& app) {
    return layout_of(app, capture_workspace_now(app).snapshot);
}

PreparedPublication prepare_layout(kui::App& app) {
    // The snapshot is taken here, while the app is at hand; the writer works from its own copy and
    // needs no app.
    return {.feature = std::string(layout_area), .write = [snapshot = current_layout(app)] {
                return std::expected<Json, std::string>(write_layout(snapshot));
            }};
}

}  // namespace

std::uint64_t layout_revision_now(const kui::App& app) {
    // 0 stands for a layout that is not being published.
    return app.has_global<LayoutPublication>() ? current_layout(app).revision : 0;
}

PageAreaRevisions page_area_revisions_now(const kui::App& app) {
    // Both revisions come from this one capture, so they describe the same workspace state; a
    // second capture could pair numbers from different moments.
    const WorkspaceCapture workspace = capture_workspace_now(app);
    PageAreaRevisions revisions{.workspace = workspace.revision, .layout = 0};
    if (app.has_global<LayoutPublication>())
        revisions.layout = layout_of(app, workspace.snapshot).revision;
    return revisions;
}

void add_layout_publication(kui::App& app, PublicationScheduler& scheduler) {
    // Set before the recipe is registered, because prepare_layout reads this global through
    // layout_of.
    app.set_global(LayoutPublication{});
    scheduler.add_recipe(layout_area, prepare_layout);
    scheduler.schedule(layout_area);
}

}  // namespace kelvanor::desk
