#include "kelvanor-desk/events/event_type_choices.hpp"

#include "orsolt-ui/input/text_case.hpp"

#include "ui-framework/app.hpp"

#include <algorithm>
#include <coroutine>
#include <functional>
#include <utility>

namespace kelvanor::desk {

namespace {

using Names = std::shared_ptr<const std::vector<std::string>>;
using orsolt::ui::SearchMatches;

// The scan looks at its flag and gives way to other background work this often.
constexpr std::size_t check_every = 128;

// One search's scan, run on the background executor as a chain of jobs of `check_every` choices
// each: every job first looks at the flag, and queues the next one behind the work queued
// meanwhile, so a long scan holds up no other background work.
struct ChoiceScan {
    std::string lowered_query;
    Names first;
    Names second;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::vector<std::size_t> kept = {};
    std::size_t next = 0;
    // Told the result on the pool thread that ends the scan: the matches, none (every entry) for
    // an empty query, nothing when the flag was set on the way.
    std::function<void(std::optional<SearchMatches>)> done = nullptr;
};

void scan_step(const std::shared_ptr<ChoiceScan>& scan, kui::BackgroundExecutor& pool) {
    if (scan->cancel->load()) {
        scan->done(std::nullopt);
        return;
    }
    const std::size_t first_count = scan->first->size();
    const std::size_t total = first_count + scan->second->size();
    const std::size_t end = std::min(total, scan->next + check_every);
    for (std::size_t entry = scan->next; entry < end; ++entry) {
        const std::string& name =
            entry < first_count ? (*scan->first)[entry] : (*scan->second)[entry - first_count];
        if (orsolt::ui::contains_lowered(name, scan->lowered_query))
            scan->kept.push_back(entry);
    }
    scan->next = end;
    if (end == total) {
        scan->done(std::make_shared<const std::vector<std::size_t>>(std::move(scan->kept)));
        return;
    }
    pool.run([scan, &pool] { scan_step(scan, pool); });
}

// Awaits a scan's chain of jobs, resuming the awaiting task on the UI thread with its result.
struct ScanAwaiter {
    kui::App* app;
    std::shared_ptr<ChoiceScan> scan;
    std::shared_ptr<std::optional<std::optional<SearchMatches>>> out =
        std::make_shared<std::optional<std::optional<SearchMatches>>>();

    bool await_ready() const { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        auto life = kui::life_of(h);
        kui::ForegroundExecutor& foreground = app->foreground();
        scan->done = [out = out, h, life, &foreground](std::optional<SearchMatches> result) {
            out->emplace(std::move(result));
            foreground.post([h, life] {
                if (life->alive)
                    h.resume();
            });
        };
        kui::BackgroundExecutor& pool = app->background();
        pool.run([scan = scan, &pool] { scan_step(scan, pool); });
    }
    std::optional<SearchMatches> await_resume() { return std::move(**out); }
};

// No matches (every entry) for an empty query, or when the flag is set before the scan starts.
kui::Task<std::optional<SearchMatches>> scan_names(std::string query, Names first, Names second,
                                                   std::shared_ptr<std::atomic<bool>> cancel,
                                                   kui::App& app) {
    if (query.empty() || cancel->load())
        co_return SearchMatches{};
    ScanAwaiter awaiter{.app = &app,
                        .scan = std::make_shared<ChoiceScan>(
                            ChoiceScan{.lowered_query = orsolt::ui::lower_text(query),
                                       .first = std::move(first),
                                       .second = std::move(second),
                                       .cancel = std::move(cancel)})};
    std::optional<SearchMatches> found = co_await awaiter;
    co_return found;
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
    // Texts compare byte by byte (a shorter text before a longer one it begins), so "Zone"
    // sorts before "apex"; the available list is already in that order, each text once.
    std::vector<std::string> extra;
    for (const std::string& name : chosen)
        if (!std::binary_search(available->begin(), available->end(), name))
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
    auto scanning =
        scan_names(std::move(query), choices.available, choices.extra, choices.cancel, app);
    scanning.start();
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
