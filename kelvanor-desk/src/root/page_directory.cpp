/*
 * Keeps an app-wide list of the open telemetry pages, with their names and the active one, as weak
 * handles. Publishing rebuilds the list from the root and stores it only when it differs from the
 * stored one; lookups read what was stored last.
 */
#include "kelvanor-desk/root/page_directory.hpp"

#include <algorithm>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {
namespace {

// Two empty values are equal, and the ids are read only when both hold a handle.
bool same_page(const std::optional<kui::WeakEntity<TelemetryPage>>& a,
               const std::optional<kui::WeakEntity<TelemetryPage>>& b) {
    return a.has_value() == b.has_value() && (!a || a->id() == b->id());
}

}  // namespace

bool operator==(const PageDirectory& a, const PageDirectory& b) {
    // Order and names count, so moving a tab or renaming a page makes a different directory.
    return same_page(a.active, b.active) &&
           std::ranges::equal(a.pages, b.pages, [](const auto& x, const auto& y) {
               return x.page.id() == y.page.id() && x.name == y.name;
           });
}

PageDirectory page_directory_of(const root::Root& root, const kui::App& app) {
    PageDirectory directory;
    for (std::size_t index = 0; index < root.pages().size(); ++index) {
        const root::PageEntry& entry = root.pages()[index];
        // Tabs with another kind of view are left out; if such a tab is the active one, active
        // stays empty.
        const auto page = entry.view.downcast<TelemetryPage>();
        if (!page)
            continue;
        directory.pages.push_back({.page = page->downgrade(), .name = root.page_name(entry, app)});
        if (index == root.active_page())
            directory.active = page->downgrade();
    }
    return directory;
}

bool publish_page_directory(const root::Root& root, kui::App& app) {
    PageDirectory directory = page_directory_of(root, app);
    if (const auto* stored = app.try_global<PageDirectory>(); stored && *stored == directory)
        return false;
    app.set_global(std::move(directory));
    return true;
}

bool page_listed(kui::EntityId page, const kui::App& app) {
    const auto* directory = app.try_global<PageDirectory>();
    // Until a directory has been published, each page counts as listed.
    if (directory == nullptr)
        return true;
    return std::any_of(directory->pages.begin(), directory->pages.end(),
                       [&](const PageDirectoryEntry& entry) { return entry.page.id() == page; });
}

}  // namespace kelvanor::desk
