#pragma once
// The entries of one filter rule's type box: the types of the events at hand, then those the
// rule has chosen that none of them has, numbered through both lists. Lists can be long, so a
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
    // Both in byte order, each text once; `available` is shared with the other rules' boxes.
    std::shared_ptr<const std::vector<std::string>> available;
    std::shared_ptr<const std::vector<std::string>> extra;
    // The flag of the search that runs now; set means "stop".
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// The `available` types (in byte order, each once) as they are, then the rule's `chosen` types
// that are not among them.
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
