// The pages' published handles: the saved configuration a page shares (made anew only when the
// page changed) and a summary handle that is kept while the page's summary reads the same. Each
// entry keeps both as it last read them, replaced whole when the page tells of a change, for work
// off the UI thread to read.

#include <algorithm>
#include <utility>

#include "kelvanor-desk/root/root_view.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::root {

using application::records::workspace::PublishedPage;

namespace {

std::shared_ptr<const PageForm> saved_form(const PageLink& link, const PageEntry& entry,
                                           const kui::App& app) {
    if (link.shared_record)
        return link.shared_record(entry.view, app);
    if (link.record)
        return std::make_shared<const PageForm>(link.record(entry.view, app));
    return nullptr;
}

// The handles let go of are released on the background executor: the last holder of a large
// page's form would otherwise free it on the UI thread.
template <typename... Old>
void release_off_ui_thread(kui::App& app, Old... old) {
    if ((... && !old))
        return;
    app.background().spawn([... old = std::move(old)]() mutable { (..., old.reset()); }).detach();
}

}  // namespace

PageEntry* Root::entry_of_page(kui::EntityId page) {
    const auto entry = std::find_if(pages_.begin(), pages_.end(), [&](const PageEntry& listed) {
        return listed.view.entity_id() == page;
    });
    return entry == pages_.end() ? nullptr : &*entry;
}

std::shared_ptr<const PublishedPage> Root::read_page_snapshot(const PageEntry& entry,
                                                              const kui::App& app) const {
    return std::make_shared<const PublishedPage>(
        pages_link_.summary ? pages_link_.summary(entry.view, app)
                            : PublishedPage{.id = entry.id, .name = page_name(entry, app)});
}

void Root::refresh_page_target(kui::EntityId page, kui::App& app) {
    PageEntry* entry = entry_of_page(page);
    if (entry == nullptr)
        return;
    auto old = std::exchange(entry->page_snapshot, read_page_snapshot(*entry, app));
    release_off_ui_thread(app, std::move(old));
}

void Root::rebuild_page_entry(kui::EntityId page, kui::App& app) {
    if (PageEntry* entry = entry_of_page(page))
        read_entry(*entry, app);
}

void Root::read_entry(PageEntry& entry, kui::App& app) {
    auto old_snapshot = std::exchange(entry.page_snapshot, read_page_snapshot(entry, app));
    auto old_data = std::exchange(entry.gated_data, saved_form(pages_link_, entry, app));
    release_off_ui_thread(app, std::move(old_snapshot), std::move(old_data));
}

bool Root::on_page_changed(kui::EntityId page, bool target_changed, kui::Context<Root>& cx) {
    const bool listed = entry_of_page(page) != nullptr;
    // Singling out another plot or widget (or none) moves the layout revision and publishes the
    // workspace whether or not the page is still listed; only the entry's refresh needs a listed
    // page. Any other change of a page that left the list changes nothing.
    if (!listed && !target_changed)
        return false;
    if (target_changed) {
        refresh_page_target(page, cx.app());
        ++target_moves_;
    } else {
        rebuild_page_entry(page, cx.app());
    }
    ++layout_revision_;
    cx.notify();
    return listed;
}

PagesForPublication Root::snapshot_for_publication() const {
    PagesForPublication pages{
        .pages = {}, .active_page = active_page_, .layout_revision = layout_revision_};
    pages.pages.reserve(pages_.size());
    for (const PageEntry& entry : pages_)
        pages.pages.push_back(entry.gated_data);
    return pages;
}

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
    // The entry's own snapshot is handed out while it reads the same, so both share one handle.
    auto& kept = published_summaries_[page];
    if (!kept || !(*kept == summary))
        kept = entry->page_snapshot && *entry->page_snapshot == summary
                   ? entry->page_snapshot
                   : std::make_shared<const PublishedPage>(std::move(summary));
    published.summary = kept;
    return published;
}

void Root::install_page_upgrade(kui::EntityId page, std::shared_ptr<const PageForm> configuration,
                                kui::Window& window, kui::Context<Root>& cx) {
    PageEntry* entry = entry_of_page(page);
    if (entry == nullptr)
        return;
    auto old_snapshot = std::exchange(entry->page_snapshot, read_page_snapshot(*entry, cx.app()));
    auto old_data = std::exchange(entry->gated_data, std::move(configuration));
    release_off_ui_thread(cx.app(), std::move(old_snapshot), std::move(old_data));
    (void)published_page(page, cx.app());
    layout_changed(window, cx);
}

}  // namespace kelvanor::desk::root
