#pragma once
// The footer of a list of choices fetched from the cloud one page at a time: a search hint, the
// loading line, the last fetch's error with "Retry", and, once there is more than one page,
// "Previous", "Page n" and "Next". Each action moves the page cursors and fetches the current
// page again through the list's own loader.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/task.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

struct PagedChoiceList {
    // One cursor per visited page, the current page last.
    std::vector<std::string> page_cursors{};
    // Present when the service reported a further page.
    std::optional<std::string> next_cursor{};
    std::optional<std::string> error{};
    bool loading = false;
    // Fetches the page of the last cursor (the first page without one).
    std::function<void(PagedChoiceList&, kui::App&)> fetch_current{};
    // The search text the pages are asked for, and the fetch running for them (replacing it
    // ends the earlier one).
    std::string query{};
    std::shared_ptr<kui::Task<void>> running{};
    // Counts the search text's changes: a delayed search runs only while it is the latest.
    std::uint64_t search_epoch = 0;

    std::size_t page_number() const { return page_cursors.size(); }
};

inline constexpr std::string_view search_all_choices_hint = "Search all choices";

// The actions of the footer's buttons; each fetches the current page afterwards (Next only when
// there is a next page).
void retry_choice_page(PagedChoiceList& list, kui::App& app);
void previous_choice_page(PagedChoiceList& list, kui::App& app);
void next_choice_page(PagedChoiceList& list, kui::App& app);

// The footer as drawn now; it changes nothing. Without `with_hint` it leaves out the search hint
// (a select whose own search field says so).
kui::AnyElement render_paged_choice_footer(const kui::Entity<PagedChoiceList>& list,
                                           const kui::App& app, bool with_hint = true);

}  // namespace kelvanor::desk
