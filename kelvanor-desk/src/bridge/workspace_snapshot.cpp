#include "bridge/workspace_snapshot.hpp"

#include <algorithm>

#include "kelvanor-desk/bridge/object_settings.hpp"
#include "kelvanor-desk/page/structural/published_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

bool same_rows(const std::vector<PageForm::Row>& a, const std::vector<PageForm::Row>& b) {
    return std::ranges::equal(a, b, [](const PageForm::Row& x, const PageForm::Row& y) {
        return x == y || (x && y && *x == *y);
    });
}

// The summary as published, with the configurations of the page's items and the saved page
// itself: what a structural command removes must be restorable whole.
Json write_page(const application::records::workspace::PublishedPage& summary,
                const SavedPage* saved) {
    Json page = structural::write_published_page(summary);
    if (saved != nullptr && saved->form) {
        const Json& whole = saved->form->whole();
        page["configurations"] = page_configurations(whole);
        page["configuration"] = whole;
    }
    return page;
}

}  // namespace

bool operator==(const SavedPage& a, const SavedPage& b) {
    if (a.form == b.form)
        return true;
    if (!a.form || !b.form)
        return false;
    return a.form->head() == b.form->head() && same_rows(a.form->rows(), b.form->rows()) &&
           same_rows(a.form->column_rows(), b.form->column_rows());
}

WorkspaceSnapshot capture_workspace_snapshot(const root::Root& view, const kui::App& app) {
    WorkspaceSnapshot snapshot{.summary = view.workspace_summary(app), .saved = {}};
    for (auto& form : view.shared_page_records(app))
        snapshot.saved.push_back({.form = std::move(form)});
    return snapshot;
}

Json write_workspace_snapshot(const std::optional<WorkspaceSnapshot>& snapshot,
                              std::uint64_t revision) {
    Json document = Json::object();
    if (snapshot) {
        const auto& pages = snapshot->summary.pages;
        Json written = Json::array();
        for (std::size_t index = 0; index < pages.size(); ++index)
            written.push_back(write_page(
                pages[index], index < snapshot->saved.size() ? &snapshot->saved[index] : nullptr));
        document["pages"] = std::move(written);
        const auto& active = snapshot->summary.active_page;
        document["active_page"] = active ? Json(active->to_string()) : Json();
        document["contract_version"] = root::workspace_contract_version;
        document["skill_version"] = root::workspace_skill_version;
    }
    document["revision"] = revision;
    return document;
}

}  // namespace kelvanor::desk
