#include "kelvanor-desk/bridge/layout_areas.hpp"

#include "bridge/content_revision.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

struct LayoutPublication {
    ContentRevision revision;
};

// The members of a workspace page that make its geometry.
Json page_geometry(const Json& page) {
    Json geometry = Json::object();
    for (const char* key : {"id", "name", "items", "column"}) {
        if (auto found = page.find(key); found != page.end() && !found->is_null())
            geometry[key] = *found;
    }
    return geometry;
}

Json layout_of(const kui::App& app, const Json& workspace) {
    Json pages = Json::array();
    if (auto found = workspace.find("pages"); found != workspace.end() && found->is_array()) {
        for (const Json& page : *found)
            pages.push_back(page_geometry(page));
    }
    Json document = Json::object();
    document["revision"] = app.global<LayoutPublication>().revision.of(pages);
    document["pages"] = std::move(pages);
    return document;
}

Json current_layout(const kui::App& app) {
    return layout_of(app, workspace_document_now(app));
}

PreparedPublication prepare_layout(kui::App& app) {
    return {.feature = std::string(layout_area),
            .write = [document = current_layout(app)]() mutable {
                return std::expected<Json, std::string>(std::move(document));
            }};
}

}  // namespace

Json layout_document_now(const kui::App& app) {
    return app.has_global<LayoutPublication>() ? current_layout(app) : Json();
}

std::uint64_t layout_revision_now(const kui::App& app) {
    return app.has_global<LayoutPublication>()
               ? current_layout(app)["revision"].get<std::uint64_t>()
               : 0;
}

PageAreaRevisions page_area_revisions_now(const kui::App& app) {
    const Json workspace = workspace_document_now(app);
    PageAreaRevisions revisions;
    if (workspace.is_object())
        revisions.workspace = workspace["revision"].get<std::uint64_t>();
    if (app.has_global<LayoutPublication>())
        revisions.layout = layout_of(app, workspace)["revision"].get<std::uint64_t>();
    return revisions;
}

void add_layout_publication(kui::App& app, PublicationScheduler& scheduler) {
    app.set_global(LayoutPublication{});
    scheduler.add_recipe(layout_area, prepare_layout);
    scheduler.schedule(layout_area);
}

}  // namespace kelvanor::desk
