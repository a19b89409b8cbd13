#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "kelvanor-application/async/notifier.hpp"

namespace kelvanor::application {

enum class PushResult { pushed, full, closed };

// A bounded first-in first-out queue between threads. Pushing never blocks a
// thread: try_push fails at once when full, push waits as a coroutine. The
// consumer pops as a coroutine or without waiting.
template <typename T>
class AsyncQueue {
  public:
    explicit AsyncQueue(std::size_t capacity) : capacity_(capacity) {}

    // Moves the item in only when it was queued.
    PushResult try_push(T& item) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) {
                return PushResult::closed;
            }
            if (items_.size() >= capacity_) {
                return PushResult::full;
            }
            items_.push_back(std::move(item));
        }
        available_.notify_all();
        return PushResult::pushed;
    }

    // Waits for room; false when the queue closed first.
    Task<bool> push(T item) {
        while (true) {
            const auto seen = room_.generation();
            switch (try_push(item)) {
                case PushResult::pushed:
                    co_return true;
                case PushResult::closed:
                    co_return false;
                case PushResult::full:
                    break;
            }
            co_await room_.wait(seen, std::chrono::steady_clock::time_point::max());
        }
    }

    std::optional<T> try_pop() {
        std::optional<T> item;
        {
            std::lock_guard lock(mutex_);
            if (items_.empty()) {
                return item;
            }
            item.emplace(std::move(items_.front()));
            items_.pop_front();
        }
        room_.notify_all();
        return item;
    }

    struct Popped {
        std::optional<T> item;
        bool closed = false;  // closed and empty: nothing will ever come
    };

    // Waits for an item until the deadline; an empty result at the deadline.
    Task<Popped> pop(std::chrono::steady_clock::time_point deadline) {
        while (true) {
            const auto seen = available_.generation();
            if (auto item = try_pop()) {
                co_return Popped{std::move(item), false};
            }
            if (is_closed()) {
                co_return Popped{std::nullopt, true};
            }
            if (!co_await available_.wait(seen, deadline)) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    co_return Popped{};
                }
            }
        }
    }

    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        available_.notify_all();
        room_.notify_all();
    }

    bool is_closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

    Notifier& available() { return available_; }

  private:
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<T> items_;
    bool closed_ = false;
    Notifier available_;
    Notifier room_;
};

}  // namespace kelvanor::application
