// Entity effects: notifications, typed events and deferred work, queued during updates and run in
// order when the outermost update ends.

#include <cxxabi.h>

#include <cstdlib>

#include "ui-framework/app.hpp"
#include "ui-framework/entity_revisions.hpp"
#include "ui-framework/handler_calls.hpp"

namespace kui {
namespace {

// Only the UI thread flushes effects, so a plain counter will do.
std::uint64_t handlers_run = 0;

}  // namespace

std::uint64_t handler_calls() {
    return handlers_run;
}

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

std::uint64_t entity_revision(const App& app, EntityId id) {
    const auto* revisions = app.try_global<detail::EntityRevisions>();
    return revisions == nullptr ? 0 : (*revisions->counts)[id];
}

void App::notify(EntityId id) {
    if (const auto* revisions = try_global<detail::EntityRevisions>()) {
        if (auto counted = revisions->counts->find(id); counted != revisions->counts->end())
            ++counted->second;
    }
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
    if (--update_depth_ == 0 && !flushing_)
        flush_effects();
}

void App::flush_effects() {
    flushing_ = true;
    // Handlers run as updates of their own: effects they cause join the end of this queue.
    ++update_depth_;
    for (std::size_t i = 0; i < effects_.size(); ++i) {
        Effect effect = std::move(effects_[i]);
        switch (effect.kind) {
            case Effect::Kind::notify: {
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
    effects_.clear();
    --update_depth_;
    flushing_ = false;
}

}  // namespace kui
