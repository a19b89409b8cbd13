/*
 * Copies the workspace out of the root view, decides whether two copies differ, and turns a copy
 * into JSON. Capture pairs each page summary with a saved form by position, and both the
 * comparison and the writer rely on that pairing. Comparison follows what would be written rather
 * than raw memory, so two copies with different pointers or different non-finite numbers can still
 * be equal. The writer needs only the copy and a revision number, not the view.
 */
#include "bridge/workspace_snapshot.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-desk/bridge/object_settings.hpp"
#include "kelvanor-desk/page/structural/published_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

// Rows shared by both forms match on their pointer alone, so only rows held in separate objects
// are compared by content. Two null rows are equal; a null row and a filled one are not.
bool same_rows(const std::vector<PageForm::Row>& a, const std::vector<PageForm::Row>& b) {
    return std::ranges::equal(a, b, [](const PageForm::Row& x, const PageForm::Row& y) {
        return x == y || (x && y && *x == *y);
    });
}

// The summary as published, with the configurations of the page's items as saved. The saved
// page itself is not written: it travels beside the document, as the publication's own forms.
Json write_page(const application::records::workspace::PublishedPage& summary,
                const SavedPage* saved) {
    Json page = structural::write_published_page(summary);
    // The assignment replaces whatever the summary wrote under this key. Without a saved form the
    // summary's own output stands.
    if (saved != nullptr && saved->form)
        page["configurations"] = page_configurations(saved->form->whole());
    return page;
}

namespace layout = application::records::layout;

// Plain equality would make NaN differ from itself, and the copies would then never compare equal.
// Here NaN matches infinity, while NaN and 0.5 still differ.
bool same_written(float a, float b) {
    return a == b || (!std::isfinite(a) && !std::isfinite(b));
}

bool same_item(const layout::LayoutItem& a, const layout::LayoutItem& b) {
    return a.id == b.id && a.parent == b.parent && a.kind == b.kind && a.name == b.name &&
           same_written(a.fraction, b.fraction);
}

bool same_items(const std::vector<layout::LayoutItem>& a,
                const std::vector<layout::LayoutItem>& b) {
    return std::ranges::equal(a, b, same_item);
}

bool same_column(const std::optional<layout::LayoutColumn>& a,
                 const std::optional<layout::LayoutColumn>& b) {
    // Two absent columns are equal; an absent column differs from a present one, even one without
    // items. Past this check both can be dereferenced.
    if (!a || !b)
        return !a && !b;
    return same_written(a->video_fraction, b->video_fraction) && same_items(a->items, b->items);
}

bool same_optional_items(const std::optional<std::vector<layout::LayoutItem>>& a,
                         const std::optional<std::vector<layout::LayoutItem>>& b) {
    if (!a || !b)
        return !a && !b;
    return same_items(*a, *b);
}

bool same_settings(const application::records::workspace::PageSettings& a,
                   const application::records::workspace::PageSettings& b) {
    return std::ranges::equal(a.column_widths_rems, b.column_widths_rems, same_written) &&
           a.files_collapsed == b.files_collapsed && a.video_collapsed == b.video_collapsed &&
           a.show_sectors == b.show_sectors;
}

}  // namespace

bool same_published_page(const application::records::workspace::PublishedPage& a,
                         const application::records::workspace::PublishedPage& b) {
    return a.id == b.id && a.name == b.name && a.rows == b.rows &&
           same_settings(a.settings, b.settings) && same_optional_items(a.items, b.items) &&
           a.configurations == b.configurations && a.empty_configuration == b.empty_configuration &&
           a.expanded == b.expanded && same_column(a.column, b.column);
}

bool operator==(const WorkspaceSnapshot& a, const WorkspaceSnapshot& b) {
    return a.summary.active_page == b.summary.active_page &&
           std::ranges::equal(a.summary.pages, b.summary.pages, same_published_page) &&
           a.saved == b.saved;
}

bool operator==(const SavedPage& a, const SavedPage& b) {
    // The same form object, or no form on either side, needs no look at the content.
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
    // The revision first, as readers of the record expect it.
    Json document = {{"revision", revision}};
    if (snapshot) {
        const auto& pages = snapshot->summary.pages;
        Json written = Json::array();
        // The saved list may be shorter than the page list: with three pages and two saved forms,
        // the page at index 2 gets a null pointer and is written from its summary alone.
        for (std::size_t index = 0; index < pages.size(); ++index)
            written.push_back(write_page(
                pages[index], index < snapshot->saved.size() ? &snapshot->saved[index] : nullptr));
        document["pages"] = std::move(written);
        const auto& active = snapshot->summary.active_page;
        // With no active page the key is still written, with a null value.
        document["active_page"] = active ? Json(active->to_string()) : Json();
        document["contract_version"] = root::workspace_contract_version;
        document["skill_version"] = root::workspace_skill_version;
    }
    return document;
}

}  // namespace kelvanor::desk
