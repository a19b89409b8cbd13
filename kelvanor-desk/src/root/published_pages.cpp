// The pages' published handles: the saved configuration a page shares (made anew only when the
// page changed) and a summary handle that is kept while the page's summary reads the same.

#include <algorithm>

#include "kelvanor-desk/root/root_view.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::root {

using application::records::workspace::PublishedPage;

std::optional<PublishedPageEntry> Root::published_page(kui::EntityId page,
                                                       const kui::App& app) const {
    // Summaries of pages no longer listed are let go on the way.
    std::erase_if(published_summaries_, [&](const auto& kept) {
        return std::none_of(pages_.begin(), pages_.end(), [&](const PageEntry& entry) {
            return entry.view.entity_id() == kept.first;
        });
    });
    const auto entry = std::find_if(pages_.begin(), pages_.end(), [&](const PageEntry& listed) {
        return listed.view.entity_id() == page;
    });
    if (entry == pages_.end())
        return std::nullopt;
    PublishedPageEntry published{.page = page, .configuration = nullptr, .summary = nullptr};
    if (pages_link_.shared_record)
        published.configuration = pages_link_.shared_record(entry->view, app);
    else if (pages_link_.record)
        published.configuration =
            std::make_shared<const PageForm>(pages_link_.record(entry->view, app));
    PublishedPage summary = pages_link_.summary
                                ? pages_link_.summary(entry->view, app)
                                : PublishedPage{.id = entry->id, .name = page_name(*entry, app)};
    auto& kept = published_summaries_[page];
    if (!kept || !(*kept == summary))
        kept = std::make_shared<const PublishedPage>(std::move(summary));
    published.summary = kept;
    return published;
}

void Root::install_page_upgrade(kui::EntityId page, kui::Window& window, kui::Context<Root>& cx) {
    const bool listed = std::any_of(pages_.begin(), pages_.end(), [&](const PageEntry& entry) {
        return entry.view.entity_id() == page;
    });
    if (!listed)
        return;
    (void)published_page(page, cx.app());
    cx.notify();
    window.refresh();
}

}  // namespace kelvanor::desk::root
