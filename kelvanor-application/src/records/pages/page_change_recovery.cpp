/*
 * Replays a recorded page creation or removal on a workspace and refuses with a conflict when that
 * workspace no longer matches the recorded starting point. apply_page_change compares order,
 * selection and the page itself, then builds the result in a copy, so the caller's workspace stays
 * as it was on success and on failure. exchanged gives the opposite change, whose starting point
 * is the state the first one produces.
 */
#include "kelvanor-application/records/pages/page_change_recovery.hpp"

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application::records::pages {
namespace {

ApplicationError pages_changed() {
    return ApplicationError::make(
        ErrorCode::conflict,
        "Page contents, order or selection changed; recovery was not applied.");
}

const Page* find_page(const std::vector<Page>& pages, const Uuid& id) {
    for (const auto& page : pages) {
        if (page.id == id) {
            return &page;
        }
    }
    return nullptr;
}

std::vector<Uuid> order_of(const Workspace& workspace) {
    std::vector<Uuid> order;
    for (const auto& page : workspace.pages) {
        order.push_back(page.id);
    }
    return order;
}

// Compares the written JSON, so two settings count as equal when the record writes them alike.
bool same_settings(const workspace::PageSettings& a, const workspace::PageSettings& b) {
    return Record<workspace::PageSettings>::write(a) == Record<workspace::PageSettings>::write(b);
}

// The recorded page as it is created again: empty, without configuration.
Page restored_page(const EmptyPage& page) {
    return Page{.id = page.id,
                .name = page.name,
                .settings = page.settings,
                .rows = 0,
                .empty_configuration = true};
}

}  // namespace

std::expected<Workspace, ApplicationError> apply_page_change(const Workspace& current,
                                                             const PageChange& change) {
    // With a recorded order of A, B, a workspace that now holds B, A or A, B, C is refused here,
    // before any page is copied.
    if (order_of(current) != change.before_order || current.active_page != change.before_active) {
        return std::unexpected(pages_changed());
    }
    const Page* existing = find_page(current.pages, change.page.id);
    if (change.insert ? existing != nullptr
                      : existing == nullptr || existing->name != change.page.name ||
                            !same_settings(existing->settings, change.page.settings)) {
        return std::unexpected(pages_changed());
    }
    std::vector<Page> available = current.pages;
    if (change.insert) {
        // Being last in this pool has no meaning for the result; after_order decides where the
        // page lands.
        available.push_back(restored_page(change.page));
    }
    Workspace next = current;
    next.pages.clear();
    // Removing B from A, B, C with an after_order of A, C copies A and C. An identity missing from
    // the pool gives a conflict instead of a shorter page list.
    for (const auto& id : change.after_order) {
        const Page* page = find_page(available, id);
        if (page == nullptr || (!change.insert && id == change.page.id)) {
            return std::unexpected(pages_changed());
        }
        next.pages.push_back(*page);
    }
    next.active_page = change.after_active;
    return next;
}

PageChange exchanged(const PageChange& change) {
    return PageChange{.page = change.page,
                      .insert = !change.insert,
                      .before_order = change.after_order,
                      .after_order = change.before_order,
                      .before_active = change.after_active,
                      .after_active = change.before_active};
}

}  // namespace kelvanor::application::records::pages
