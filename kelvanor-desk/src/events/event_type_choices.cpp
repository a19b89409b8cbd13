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
std::optional<SearchMatches> scan_names(const std::string& query, const Names& first,
                                        const Names& second, const std::atomic<bool>& cancel) {
    if (query.empty() || cancel.load())
        return SearchMatches{};
    const std::string lowered = orsolt::ui::lower_text(query);
    const std::size_t first_count = first->size();
    const std::size_t total = first_count + second->size();
    std::vector<std::size_t> kept;
    for (std::size_t entry = 0; entry < total; ++entry) {
        if (entry % check_every == 0) {
            if (cancel.load())
                return std::nullopt;
            std::this_thread::yield();
        }
        const std::string& name =
            entry < first_count ? (*first)[entry] : (*second)[entry - first_count];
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

std::shared_ptr<EventTypeChoices> make_event_type_choices(Names candidates,
                                                          const std::vector<std::string>& chosen) {
    // Texts compare byte by byte (a shorter text before a longer one it begins), so "Zone"
    // sorts before "apex".
    std::vector<std::string> held(chosen.begin(), chosen.end());
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    std::vector<std::string> remaining;
    for (const std::string& name : *candidates)
        if (!std::binary_search(held.begin(), held.end(), name))
            remaining.push_back(name);
    std::stable_sort(remaining.begin(), remaining.end());
    remaining.erase(std::unique(remaining.begin(), remaining.end()), remaining.end());
    auto choices = std::make_shared<EventTypeChoices>();
    choices->chosen = std::make_shared<const std::vector<std::string>>(std::move(held));
    choices->remaining = std::make_shared<const std::vector<std::string>>(std::move(remaining));
    return choices;
}

std::vector<std::string> choice_names(const EventTypeChoices& choices) {
    std::vector<std::string> names(choices.chosen->begin(), choices.chosen->end());
    names.insert(names.end(), choices.remaining->begin(), choices.remaining->end());
    return names;
}

kui::Task<std::optional<SearchMatches>> search_type_choices(EventTypeChoices& choices,
                                                            std::string query, kui::App& app) {
    choices.cancel->store(true);
    choices.cancel = std::make_shared<std::atomic<bool>>(false);
    auto scanning = app.background().spawn(
        [query = std::move(query), chosen = choices.chosen, remaining = choices.remaining,
         cancel = choices.cancel] { return scan_names(query, chosen, remaining, *cancel); });
    return finish_search(std::move(scanning), choices.cancel, app);
}

void discard_type_choices(EventTypeChoices& choices, kui::App& app) {
    choices.cancel->store(true);
    const Names empty = std::make_shared<const std::vector<std::string>>();
    app.background().run(
        [lists = std::pair(std::exchange(choices.chosen, empty),
                           std::exchange(choices.remaining, empty))]() mutable { lists = {}; });
}

}  // namespace kelvanor::desk
