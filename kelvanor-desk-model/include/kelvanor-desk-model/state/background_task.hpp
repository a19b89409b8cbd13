#pragma once
// Work too slow for the UI thread whose one result goes back to a view or app-wide entity there.
// The owner spawns the work on the background pool and keeps the handle in its state; the work
// delivers exactly one result; the owner looks for it without blocking whenever it refreshes.
// Dropping (or replacing) the handle cancels the work through its token, and a result that was
// delivered but never taken is freed on a pool thread, never on the UI thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "kelvanor-application/jobs/job_token.hpp"
#include "ui-framework/executor.hpp"

namespace kelvanor::desk {

enum class BackgroundPoll { empty, closed };

template <class T>
class BackgroundTask {
  public:
    // The work, built with the task's token: it runs once on the pool and yields the result.
    using Work = std::function<T()>;
    using MakeWork = std::function<Work(application::JobToken)>;

    static BackgroundTask spawn(kui::BackgroundExecutor& executor, const MakeWork& make_work) {
        BackgroundTask task(executor);
        Work work = make_work(task.token_);
        executor.run(
            [slot = task.slot_, work = std::move(work)]() mutable { deliver(*slot, work); });
        return task;
    }

    BackgroundTask(BackgroundTask&& other) noexcept = default;
    BackgroundTask& operator=(BackgroundTask&& other) noexcept {
        if (this != &other) {
            abandon();
            slot_ = std::move(other.slot_);
            token_ = std::move(other.token_);
            executor_ = other.executor_;
        }
        return *this;
    }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;
    ~BackgroundTask() { abandon(); }

    // The result once (the value), or empty while the work runs, or closed when the work ended
    // without one. Never blocks for long: the lock is held only to move the value.
    std::expected<T, BackgroundPoll> try_take() {
        if (!slot_)
            return std::unexpected(BackgroundPoll::closed);
        std::lock_guard lock(slot_->mutex);
        if (slot_->value) {
            T value = std::move(*slot_->value);
            slot_->value.reset();
            slot_->taken = true;
            return value;
        }
        return std::unexpected(slot_->ended ? BackgroundPoll::closed : BackgroundPoll::empty);
    }
    // True once the work has ended, with or without a result.
    bool completed() const {
        if (!slot_)
            return true;
        std::lock_guard lock(slot_->mutex);
        return slot_->ended;
    }
    const application::JobToken& token() const { return token_; }

  private:
    struct Slot {
        mutable std::mutex mutex;
        std::optional<T> value;
        bool ended = false;
        bool taken = false;
        bool owner_gone = false;
    };

    explicit BackgroundTask(kui::BackgroundExecutor& executor)
        : slot_(std::make_shared<Slot>()), executor_(&executor) {}

    static void deliver(Slot& slot, Work& work) {
        std::optional<T> result;
        try {
            result.emplace(work());
        } catch (...) {
            // A work that fails leaves the task closed without a result.
        }
        work = nullptr;
        std::unique_lock lock(slot.mutex);
        slot.ended = true;
        if (result && !slot.owner_gone && !slot.taken)
            slot.value = std::move(result);
        lock.unlock();
        // An unwanted result is dropped here, on the pool thread.
    }

    void abandon() {
        if (!slot_)
            return;
        token_.cancel();
        std::optional<T> unclaimed;
        {
            std::lock_guard lock(slot_->mutex);
            slot_->owner_gone = true;
            unclaimed = std::exchange(slot_->value, std::nullopt);
        }
        if (unclaimed)
            executor_->run([held = std::make_shared<std::optional<T>>(std::move(unclaimed))] {
                held->reset();
            });
        slot_.reset();
    }

    std::shared_ptr<Slot> slot_;
    application::JobToken token_;
    kui::BackgroundExecutor* executor_;
};

}  // namespace kelvanor::desk
