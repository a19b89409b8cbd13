#pragma once
// The latest result of a computation a view runs off the UI thread. A restart supersedes the
// running computation; only the newest one's result is stored, and results that arrive for an
// older computation, after the owner raised the cancel token, or for an entity that is gone are
// released on a background thread, as is every value that leaves the entity.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {

// Emitted after each applied result.
struct CachedTaskUpdated {};

using CancelToken = std::shared_ptr<const std::atomic<bool>>;

template <class T>
struct CachedTask {
    std::optional<T> value{};
    kui::Task<void> task{};
    std::uint64_t generation = 0;
    bool pending = true;
    CancelToken cancel{};
    bool stale = false;
    bool loading = true;

    static kui::Entity<CachedTask> make(kui::Task<T> computation, CancelToken cancel,
                                        kui::App& app) {
        return app.new_entity<CachedTask>([&](kui::Context<CachedTask>& cx) {
            CachedTask made;
            made.cancel = cancel;
            made.task = spawn_completion(std::move(computation), 0, cancel, cx);
            return made;
        });
    }

    // The previous value stays readable until the new computation's result replaces it.
    void restart(kui::Task<T> computation, kui::Context<CachedTask>& cx) {
        loading = true;
        pending = true;
        ++generation;
        stale = false;
        task = spawn_completion(std::move(computation), generation, cancel, cx);
    }

    std::optional<T> take_value() {
        std::optional<T> taken = std::move(value);
        value.reset();
        return taken;
    }
    void mark_stale() { stale = true; }

    // Stores the result when it belongs to the latest computation; false leaves it to the caller.
    bool apply_result(std::uint64_t from_generation, T& result, kui::Context<CachedTask>& cx) {
        if (from_generation != generation || (cancel && cancel->load()))
            return false;
        if (value)
            drop_in_background(std::move(*value), cx.app());
        value = std::move(result);
        loading = false;
        pending = false;
        cx.notify();
        cx.emit(CachedTaskUpdated{});
        return true;
    }

  private:
    static kui::Task<void> complete(kui::Task<T> computation, std::uint64_t from_generation,
                                    CancelToken cancel, kui::WeakEntity<CachedTask> weak,
                                    kui::App& app) {
        T result = co_await computation;
        bool taken = false;
        if (!cancel || !cancel->load())
            (void)app.update(weak, [&](CachedTask& cached, kui::Context<CachedTask>& cx) {
                taken = cached.apply_result(from_generation, result, cx);
            });  // an entity that is gone takes nothing
        if (!taken)
            drop_in_background(std::move(result), app);
    }

    static kui::Task<void> spawn_completion(kui::Task<T> computation, std::uint64_t from_generation,
                                            CancelToken cancel, kui::Context<CachedTask>& cx) {
        kui::App& app = cx.app();
        return app.foreground().spawn([computation = std::move(computation), from_generation,
                                       cancel = std::move(cancel), weak = cx.weak_entity(),
                                       &app]() mutable {
            return complete(std::move(computation), from_generation, std::move(cancel),
                            std::move(weak), app);
        });
    }
};

}  // namespace kelvanor::desk
