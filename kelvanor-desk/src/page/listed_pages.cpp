/*
 * Keeps an app-wide map from entity id to page, filled as views are registered and read back as a
 * list of live pages. It holds weak handles, so being listed keeps no page alive.
 */
#include "kelvanor-desk/page/listed_pages.hpp"

#include <map>

#include "kelvanor-desk-model/state/page_tokens.hpp"

namespace kelvanor::desk {
namespace {

struct ListedPages {
    std::map<kui::EntityId, kui::WeakEntity<TelemetryPage>> pages;
};

}  // namespace

void register_listed_page(const kui::AnyView& view, kui::App& app) {
    auto page = view.downcast<TelemetryPage>();
    if (!page)
        return;
    if (!app.has_global<ListedPages>())
        app.set_global(ListedPages{});
    auto& pages = app.global_mut<ListedPages>().pages;
    // Released pages leave the map only on a registration, so a listing must still skip dead
    // handles itself.
    std::erase_if(pages, [](const auto& entry) { return entry.second.is_released(); });
    pages.insert_or_assign(page->id(), page->downgrade());
}

std::vector<kui::Entity<TelemetryPage>> listed_pages(const kui::App& app) {
    std::vector<kui::Entity<TelemetryPage>> found;
    const auto* registry = app.try_global<ListedPages>();
    if (registry == nullptr)
        return found;
    for (const auto& [id, weak] : registry->pages) {
        auto page = weak.upgrade();
        // Being alive is not enough: an id without a page token is left out.
        if (page && PageTokens::lookup(id, app) != nullptr)
            found.push_back(std::move(*page));
    }
    return found;
}

}  // namespace kelvanor::desk
