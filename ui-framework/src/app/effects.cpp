// Entity effects: notifications, typed events and deferred work, queued during updates and run in
// order when the outermost update ends.

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "ui-framework/app.hpp"
#include "ui-framework/entity_revisions.hpp"
#include "ui-framework/handler_calls.hpp"

namespace kui {
namespace {

// Only the UI thread flushes effects, so a plain counter will do.
std::uint64_t handlers_run = 0;

}  // namespace

// A running total for the whole process, not per App: observers, subscribers and deferred work
// each add one just before they are called.
std::uint64_t handler_calls() {
    return handlers_run;
}

// Falls back to the raw type name when demangling fails. The demangler allocates with malloc,
// hence the free, which accepts null.
std::string type_name_of(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return name;
}

void App::reentrant_update(const std::type_info& type) {
    fatal("cannot update " + type_name_of(type) + " while it is already being updated");
}

namespace detail {
namespace {

// Entries are swept no more often than every this many new ones, so a sweep costs O(1) a count.
constexpr std::size_t fewest_entries_swept = 256;

// An entry made without a cell never counts as released, so sweeps keep it.
bool released(const CountedEntity& counted) {
    return counted.cell && counted.cell->expired();
}

// Drops the counts of released entities once the entries have doubled since the last sweep.
void sweep_released(EntityCounts& counts) {
    // With 300 entries kept last time, the next sweep waits for 600; with 100 kept, the minimum of
    // 256 applies.
    if (counts.entries.size() < std::max(fewest_entries_swept, 2 * counts.kept_by_last_sweep))
        return;
    std::erase_if(counts.entries, [](const auto& entry) { return released(entry.second); });
    counts.kept_by_last_sweep = counts.entries.size();
}

}  // namespace

// Asking is what starts the counting: the first call for an id adds an entry at 0, and notify
// raises only entries that exist. An id already counted keeps the cell it was first given, and a
// later one is ignored.
std::uint64_t entity_revision_of(const App& app, EntityId id,
                                 std::optional<std::weak_ptr<const void>> cell) {
    const auto* revisions = app.try_global<EntityRevisions>();
    if (revisions == nullptr)
        return 0;
    EntityCounts& counts = *revisions->counts;
    if (auto found = counts.entries.find(id); found != counts.entries.end())
        return found->second.count;
    sweep_released(counts);
    counts.entries.emplace(id, CountedEntity{.count = 0, .cell = std::move(cell)});
    return 0;
}

}  // namespace detail

std::uint64_t entity_revision(const App& app, EntityId id) {
    return detail::entity_revision_of(app, id, std::nullopt);
}

void App::notify(EntityId id) {
    // The count rises at once, not when the effect runs, so a reader sees the new revision before
    // the observers have been called.
    if (const auto* revisions = try_global<detail::EntityRevisions>()) {
        auto& entries = revisions->counts->entries;
        if (auto counted = entries.find(id); counted != entries.end())
            ++counted->second.count;
    }
    // Outside any update this scope is the outermost, so its end flushes the queue and the
    // observers have run when notify returns. Inside one, the effect waits.
    UpdateScope scope(*this);
    effects_.push_back(Effect{Effect::Kind::notify, id, std::type_index(typeid(void)), {}, {}});
}

void App::push_emit(EntityId emitter, std::type_index type, std::shared_ptr<const void> event) {
    UpdateScope scope(*this);
    effects_.push_back(Effect{Effect::Kind::emit, emitter, type, std::move(event), {}});
}

void App::defer(std::function<void(App&)> work) {
    UpdateScope scope(*this);
    effects_.push_back(
        Effect{Effect::Kind::deferred, 0, std::type_index(typeid(void)), {}, std::move(work)});
}

Subscription App::add_observer(EntityId id, std::function<void(App&)> fn) {
    auto record = std::make_shared<Observer>(Observer{next_handler_id_++, true, std::move(fn)});
    observers_[id].push_back(record);
    std::weak_ptr<bool> alive = alive_;
    return Subscription([this, alive, id, record] {
        // Cleared first, and even when the app is gone: a flush under way walks a copy of the
        // list, and only this flag keeps it from calling a handler that has just unsubscribed.
        record->active = false;
        if (alive.expired())
            return;
        auto it = observers_.find(id);
        if (it == observers_.end())
            return;
        std::erase(it->second, record);
        if (it->second.empty())
            observers_.erase(it);
    });
}

// Subscribers are listed by entity alone; the event type is compared when an event is delivered.
Subscription App::add_subscriber(EntityId id, std::type_index type,
                                 std::function<void(const void*, App&)> fn) {
    auto record =
        std::make_shared<Subscriber>(Subscriber{next_handler_id_++, true, type, std::move(fn)});
    subscribers_[id].push_back(record);
    std::weak_ptr<bool> alive = alive_;
    return Subscription([this, alive, id, record] {
        record->active = false;
        if (alive.expired())
            return;
        auto it = subscribers_.find(id);
        if (it == subscribers_.end())
            return;
        std::erase(it->second, record);
        if (it->second.empty())
            subscribers_.erase(it);
    });
}

void App::end_update() {
    // A nested update leaves the queue to the outermost one. While a flush runs, its loop picks up
    // whatever handlers add, so no second flush starts.
    if (--update_depth_ == 0 && !flushing_)
        flush_effects();
}

void App::flush_effects() {
    flushing_ = true;
    // Handlers run as updates of their own: effects they cause join the end of this queue.
    ++update_depth_;
    // Indexed, with the size read anew each round, because handlers append while the loop runs: if
    // the first of two effects queues another, it runs third, in this same flush.
    for (std::size_t i = 0; i < effects_.size(); ++i) {
        // Moved out of the queue, since an append may reallocate it and leave a reference
        // dangling.
        Effect effect = std::move(effects_[i]);
        switch (effect.kind) {
            case Effect::Kind::notify: {
                // Every notification refreshes all windows, even when the entity has no observers.
                refresh_windows();
                auto it = observers_.find(effect.entity);
                if (it == observers_.end())
                    break;
                auto handlers = it->second;  // a handler may subscribe or unsubscribe
                for (auto& h : handlers) {
                    if (h->active) {
                        ++handlers_run;
                        h->fn(*this);
                    }
                }
                break;
            }
            case Effect::Kind::emit: {
                auto it = subscribers_.find(effect.entity);
                if (it == subscribers_.end())
                    break;
                // A copy, as for observers: someone who subscribes during this event does not
                // receive it.
                auto handlers = it->second;
                for (auto& h : handlers) {
                    if (h->active && h->event_type == effect.event_type) {
                        ++handlers_run;
                        h->fn(effect.event.get(), *this);
                    }
                }
                break;
            }
            case Effect::Kind::deferred:
                ++handlers_run;
                effect.work(*this);
                break;
        }
    }
    // Emptied only after the loop, so that the indexes hold while handlers append.
    effects_.clear();
    --update_depth_;
    flushing_ = false;
}

}  // namespace kui
