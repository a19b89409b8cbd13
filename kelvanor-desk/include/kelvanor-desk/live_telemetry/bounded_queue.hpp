#pragma once
// A bounded queue shared by the two sides of a live link: offers never wait (a full or closed
// queue refuses the item and hands it back), takes may wait until an item arrives, the queue is
// closed or a token is cancelled. Closing keeps the queued items for the takers.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "kelvanor-desk/live_telemetry/cancellation_token.hpp"

namespace kelvanor::desk::live_telemetry {

template <class T>
class BoundedQueue {
  public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

    // The item back when the queue is full or closed.
    std::optional<T> try_push(T item) {
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->closed || shared_->items.size() >= capacity_)
                return std::optional<T>(std::move(item));
            shared_->items.push_back(std::move(item));
        }
        shared_->ready.notify_one();
        return std::nullopt;
    }

    std::optional<T> try_pop() {
        std::lock_guard lock(shared_->mutex);
        return pop_locked();
    }

    // Waits for an item; nothing once the queue is closed and empty or `token` is cancelled.
    std::optional<T> pop_wait(const CancellationToken& token) {
        // The wake-up may run after this call returned, so it holds the shared part only weakly.
        std::weak_ptr<Shared> weak = shared_;
        const std::uint64_t wake = token.on_cancel([weak] {
            if (auto shared = weak.lock()) {
                { std::lock_guard lock(shared->mutex); }
                shared->ready.notify_all();
            }
        });
        std::optional<T> item;
        {
            std::unique_lock lock(shared_->mutex);
            shared_->ready.wait(lock, [&] {
                return !shared_->items.empty() || shared_->closed || token.is_cancelled();
            });
            if (!token.is_cancelled())
                item = pop_locked();
        }
        token.forget(wake);
        return item;
    }

    void close() {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->closed = true;
        }
        shared_->ready.notify_all();
    }
    // Closes and drops every queued item (outside the lock: dropping may take other locks).
    void close_and_clear() {
        std::deque<T> dropped;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->closed = true;
            dropped.swap(shared_->items);
        }
        shared_->ready.notify_all();
    }
    bool is_closed() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->closed;
    }
    bool empty() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->items.empty();
    }
    std::size_t size() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->items.size();
    }

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<T> items;
        bool closed = false;
    };

    std::optional<T> pop_locked() {
        if (shared_->items.empty())
            return std::nullopt;
        std::optional<T> item(std::move(shared_->items.front()));
        shared_->items.pop_front();
        return item;
    }

    const std::size_t capacity_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace kelvanor::desk::live_telemetry
