#pragma once
// Work too slow for the UI thread whose one result goes back to a view or app-wide entity there.
// The owner spawns the work on the background pool and keeps the handle in its state; the work
// delivers exactly one result; the owner looks for it without blocking whenever it refreshes, or
// is told once the work has ended. Dropping (or replacing) the handle cancels the work through
// its token, and a result that was delivered but never taken is freed on a pool thread, never
// on the UI thread.
//
// The work either returns its result on the pool thread it runs on, or runs elsewhere (on the
// analysis worker's loop, say) with a delivery started by the owner: the result is offered on
// the pool whichever thread delivers it, and the task ends without a result once every copy of
// an unused delivery is gone.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "kelvanor-application/jobs/job_token.hpp"
#include "ui-framework/executor.hpp"

namespace kelvanor::desk {

enum class BackgroundPoll { empty, closed };

namespace detail {

// The one-slot channel between the work and its owner.
template <class T>
struct BackgroundSlot {
    mutable std::mutex mutex;
    std::optional<T> value;
    bool ended = false;
    bool taken = false;
    bool owner_gone = false;
    // Run once the work has ended, with or without a result, on the thread that ended it.
    std::function<void()> completed;

    // Keeps the result unless the owner has gone; an unwanted one is dropped by the caller, on
    // the pool thread it runs on. Then tells the owner the work has ended.
    void end(std::optional<T>& result) {
        std::function<void()> tell;
        {
            std::lock_guard lock(mutex);
            if (ended)
                return;
            ended = true;
            if (result && !owner_gone && !taken)
                value = std::exchange(result, std::nullopt);
            tell = std::exchange(completed, nullptr);
        }
        if (tell)
            tell();
    }
};

}  // namespace detail

// The sending end of a task's result, shared by its copies: calling it offers the result (once;
// later calls are ignored); when the last copy goes unused the task ends without a result.
template <class T>
class BackgroundDelivery {
  public:
    void operator()(T value) const {
        std::shared_ptr<Sender> sender = sender_;
        if (!sender || sender->used.exchange(true))
            return;
        // Offered on the pool, so that a result the owner no longer wants is dropped there.
        sender->pool->run([slot = sender->slot, held = std::make_shared<std::optional<T>>(
                                                    std::move(value))] { slot->end(*held); });
    }

  private:
    template <class>
    friend class BackgroundTask;

    struct Sender {
        std::shared_ptr<detail::BackgroundSlot<T>> slot;
        kui::BackgroundExecutor* pool;
        std::atomic<bool> used{false};
        ~Sender() {
            if (!used.load()) {
                std::optional<T> none;
                slot->end(none);
            }
        }
    };

    explicit BackgroundDelivery(std::shared_ptr<Sender> sender) : sender_(std::move(sender)) {}
    std::shared_ptr<Sender> sender_;
};

template <class T>
class BackgroundTask {
  public:
    // The work, built with the task's token: it runs once on the pool and yields the result.
    using Work = std::function<T()>;
    using MakeWork = std::function<Work(application::JobToken)>;
    // Starts work that runs elsewhere, on the owner's thread, handing it the delivery.
    using StartElsewhere = std::function<void(application::JobToken, BackgroundDelivery<T>)>;
    // Told on the thread that ended the work once it has, whether or not the owner still holds
    // the task; it may only post or count.
    using Completed = std::function<void()>;

    static BackgroundTask spawn(kui::BackgroundExecutor& executor, const MakeWork& make_work,
                                Completed completed = {}) {
        BackgroundTask task(executor, std::move(completed));
        Work work = make_work(task.token_);
        executor.run([slot = task.slot_, work = std::move(work)]() mutable {
            std::optional<T> result;
            try {
                result.emplace(work());
            } catch (...) {
                // A work that fails leaves the task closed without a result.
            }
            work = nullptr;
            slot->end(result);
            // An unwanted result is dropped here, on the pool thread.
        });
        return task;
    }

    static BackgroundTask spawn_elsewhere(kui::BackgroundExecutor& executor,
                                          const StartElsewhere& start, Completed completed = {}) {
        BackgroundTask task(executor, std::move(completed));
        auto sender = std::make_shared<typename BackgroundDelivery<T>::Sender>();
        sender->slot = task.slot_;
        sender->pool = &executor;
        start(task.token_, BackgroundDelivery<T>(std::move(sender)));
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
    using Slot = detail::BackgroundSlot<T>;

    BackgroundTask(kui::BackgroundExecutor& executor, Completed completed)
        : slot_(std::make_shared<Slot>()), executor_(&executor) {
        slot_->completed = std::move(completed);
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
