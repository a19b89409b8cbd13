#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace kelvanor::mcp {

// A small bounded first-in first-out queue between threads whose pushes never
// wait: a full or closed queue refuses the item.
template <typename T>
class BoundedQueue {
  public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

    enum class Push { pushed, full, closed };

    Push try_push(T item) {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return Push::closed;
        }
        if (items_.size() >= capacity_) {
            return Push::full;
        }
        items_.push_back(std::move(item));
        ready_.notify_all();
        return Push::pushed;
    }

    std::optional<T> try_pop() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) {
            return std::nullopt;
        }
        std::optional<T> item(std::move(items_.front()));
        items_.pop_front();
        return item;
    }

    // Waits for an item until the deadline, or until the queue is closed and empty.
    template <typename TimePoint>
    std::optional<T> pop_until(TimePoint deadline) {
        std::unique_lock lock(mutex_);
        ready_.wait_until(lock, deadline, [this] { return !items_.empty() || closed_; });
        if (items_.empty()) {
            return std::nullopt;
        }
        std::optional<T> item(std::move(items_.front()));
        items_.pop_front();
        return item;
    }

    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }

    bool is_closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

  private:
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
    bool closed_ = false;
};

}  // namespace kelvanor::mcp
