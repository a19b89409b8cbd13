#include "kelvanor-desk/events/event_type_choices.hpp"

#include "orsolt-ui/input/text_case.hpp"

#include "ui-framework/app.hpp"

#include <algorithm>
#include <thread>
#include <utility>

namespace kelvanor::desk {

namespace {

using Names = std::shared_ptr<const std::vector<std::string>>;
using orsolt::ui::SearchMatches;

// The scan looks at its flag and gives way to other background work this often.
constexpr std::size_t check_every = 128;

// Nothing when the flag was set on the way; no matches (every entry) for an empty query.
std::optional<SearchMatches> scan_names(const std::string& query, const Names& available,
                                        const Names& extra, const std::atomic<bool>& cancel) {
    if (query.empty() || cancel.load())
        return SearchMatches{};
    const std::string lowered = orsolt::ui::lower_text(query);
    const std::size_t first_extra = available->size();
    const std::size_t total = first_extra + extra->size();
    std::vector<std::size_t> kept;
    for (std::size_t entry = 0; entry < total; ++entry) {
        if (entry % check_every == 0) {
            if (cancel.load())
                return std::nullopt;
            std::this_thread::yield();
        }
        const std::string& name =
            entry < first_extra ? (*available)[entry] : (*extra)[entry - first_extra];
        if (orsolt::ui::contains_lowered(name, lowered))
            kept.push_back(entry);
    }
    return std::make_shared<const std::vector<std::size_t>>(std::move(kept));
}

// A search stopped while its result was on the way hands back nothing; its result is freed on
// the background executor.
kui::Task<std::optional<SearchMatches>> finish_search(
    kui::Task<std::optional<SearchMatches>> scanning, std::shared_ptr<std::atomic<bool>> cancel,
    kui::App& app) {
    kui::Task<std::optional<SearchMatches>> running = std::move(scanning);
    std::optional<SearchMatches> found = co_await running;
    if (!cancel->load())
        co_return found;
    if (found && *found)
        app.background().run([held = std::move(*found)]() mutable { held.reset(); });
    co_return std::nullopt;
}

}  // namespace

std::shared_ptr<EventTypeChoices> make_event_type_choices(Names available,
                                                          const std::vector<std::string>& chosen) {
    std::vector<std::string> extra;
    for (const std::string& name : chosen)
        if (std::find(available->begin(), available->end(), name) == available->end())
            extra.push_back(name);
    std::sort(extra.begin(), extra.end());
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    auto choices = std::make_shared<EventTypeChoices>();
    choices->available = std::move(available);
    choices->extra = std::make_shared<const std::vector<std::string>>(std::move(extra));
    return choices;
}

std::vector<std::string> choice_names(const EventTypeChoices& choices) {
    std::vector<std::string> names(choices.available->begin(), choices.available->end());
    names.insert(names.end(), choices.extra->begin(), choices.extra->end());
    return names;
}

kui::Task<std::optional<SearchMatches>> search_type_choices(EventTypeChoices& choices,
                                                            std::string query, kui::App& app) {
    choices.cancel->store(true);
    choices.cancel = std::make_shared<std::atomic<bool>>(false);
    auto scanning = app.background().spawn(
        [query = std::move(query), available = choices.available, extra = choices.extra,
         cancel = choices.cancel] { return scan_names(query, available, extra, *cancel); });
    return finish_search(std::move(scanning), choices.cancel, app);
}

void discard_type_choices(EventTypeChoices& choices, kui::App& app) {
    choices.cancel->store(true);
    const Names empty = std::make_shared<const std::vector<std::string>>();
    app.background().run(
        [lists = std::pair(std::exchange(choices.available, empty),
                           std::exchange(choices.extra, empty))]() mutable { lists = {}; });
}

}  // namespace kelvanor::desk
