#pragma once
// The entries of one filter rule's type box: the event types the editor's sources hold, then the
// rule's own types that none of them holds, numbered through both lists. Lists can be long, so a
// search scans them on the background executor, gives way every 128 entries and stops there once
// a newer search has started.

#include "orsolt-ui/searchable_list/searchable_list_adapter.hpp"

#include "ui-framework/task.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kui {
class App;
}

namespace kelvanor::desk {

struct EventTypeChoices {
    std::shared_ptr<const std::vector<std::string>> available;
    std::shared_ptr<const std::vector<std::string>> extra;
    // The flag of the search that runs now; set means "stop".
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// The choices over `available` (sorted, distinct) and the rule's own `chosen` types that it does
// not hold, which follow sorted and once each.
std::shared_ptr<EventTypeChoices> make_event_type_choices(
    std::shared_ptr<const std::vector<std::string>> available,
    const std::vector<std::string>& chosen);

// The text of every entry, in entry order.
std::vector<std::string> choice_names(const EventTypeChoices& choices);

// Stops the running search and starts one for `query` on the background executor. Its task ends
// with the entries whose names hold the query (case set aside), ascending; with none for an
// empty query (every entry); and with nothing when a newer search stopped it.
kui::Task<std::optional<orsolt::ui::SearchMatches>> search_type_choices(EventTypeChoices& choices,
                                                                        std::string query,
                                                                        kui::App& app);

// Stops the running search and frees both lists on the background executor.
void discard_type_choices(EventTypeChoices& choices, kui::App& app);

}  // namespace kelvanor::desk
