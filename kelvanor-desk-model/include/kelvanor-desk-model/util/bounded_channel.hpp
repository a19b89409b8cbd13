#pragma once
// A channel between threads with a fixed capacity: senders block while it is full, the one
// receiver blocks while it is empty. It closes for the receiver when every sender has gone (and
// what was sent is taken), and for the senders when the receiver has gone, so each side can tell
// that the other stopped listening without a flag of its own. A receiver that must not block
// (the UI thread) asks to be woken by the next value or close instead.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kelvanor::desk {

template <class T>
class BoundedChannel {
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<T> items;
        std::size_t capacity = 1;
        std::size_t senders = 0;
        bool receiving = true;
        std::function<void()> waker;  // called once by the next value or close, unlocked

        // Under the lock: what to call once it is let go.
        std::function<void()> take_waker() { return std::exchange(waker, nullptr); }
    };

    static void wake(const std::function<void()>& waker) {
        if (waker)
            waker();
    }

  public:
    class Sender {
      public:
        Sender() = default;
        Sender(const Sender& other) : shared_(other.shared_) { join(); }
        Sender(Sender&& other) noexcept = default;
        Sender& operator=(Sender other) noexcept {
            std::swap(shared_, other.shared_);
            return *this;
        }
        ~Sender() { close(); }

        // Waits for room; false (the value dropped) once the receiver has gone.
        bool send(T value) {
            if (!shared_)
                return false;
            std::unique_lock lock(shared_->mutex);
            shared_->changed.wait(lock, [&] {
                return !shared_->receiving || shared_->items.size() < shared_->capacity;
            });
            if (!shared_->receiving)
                return false;
            shared_->items.push_back(std::move(value));
            const auto waker = shared_->take_waker();
            lock.unlock();
            shared_->changed.notify_all();
            wake(waker);
            return true;
        }
        // Puts the value in without waiting; false (the value left with the caller) when the
        // channel is full or the receiver has gone.
        bool try_send(T& value) {
            if (!shared_)
                return false;
            std::unique_lock lock(shared_->mutex);
            if (!shared_->receiving || shared_->items.size() >= shared_->capacity)
                return false;
            shared_->items.push_back(std::move(value));
            const auto waker = shared_->take_waker();
            lock.unlock();
            shared_->changed.notify_all();
            wake(waker);
            return true;
        }
        bool receiver_gone() const {
            if (!shared_)
                return true;
            std::lock_guard lock(shared_->mutex);
            return !shared_->receiving;
        }
        // This sender stops sending; the receiver wakes when it was the last one.
        void close() {
            if (!shared_)
                return;
            std::function<void()> waker;
            {
                std::lock_guard lock(shared_->mutex);
                if (--shared_->senders == 0)
                    waker = shared_->take_waker();
            }
            shared_->changed.notify_all();
            shared_.reset();
            wake(waker);
        }

      private:
        friend class BoundedChannel;
        explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) { join(); }
        void join() {
            if (!shared_)
                return;
            std::lock_guard lock(shared_->mutex);
            ++shared_->senders;
        }
        std::shared_ptr<Shared> shared_;
    };

    class Receiver {
      public:
        Receiver() = default;
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&& other) noexcept {
            close();
            shared_ = std::move(other.shared_);
            return *this;
        }
        ~Receiver() { close(); }

        // Waits for the next value; none once every sender has gone and nothing is left.
        std::optional<T> receive() {
            if (!shared_)
                return std::nullopt;
            std::unique_lock lock(shared_->mutex);
            shared_->changed.wait(lock,
                                  [&] { return !shared_->items.empty() || shared_->senders == 0; });
            return take(lock);
        }
        // The next value when one is waiting, without waiting.
        std::optional<T> try_receive() {
            if (!shared_)
                return std::nullopt;
            std::unique_lock lock(shared_->mutex);
            return take(lock);
        }
        // Whether every sender has gone and nothing is left to take.
        bool closed() const {
            if (!shared_)
                return true;
            std::lock_guard lock(shared_->mutex);
            return shared_->items.empty() && shared_->senders == 0;
        }
        // Calls `wake` once, from the thread that next sends or closes the channel; at once when
        // a value waits or the channel is closed already. It must not wait for anything.
        void wake_on_change(std::function<void()> waker) {
            if (shared_) {
                std::lock_guard lock(shared_->mutex);
                if (shared_->items.empty() && shared_->senders > 0) {
                    shared_->waker = std::move(waker);
                    return;
                }
            }
            waker();
        }
        // Stops listening: waiting senders wake and later sends fail. What was sent is dropped.
        void close() {
            if (!shared_)
                return;
            std::deque<T> dropped;
            std::function<void()> forgotten;
            {
                std::lock_guard lock(shared_->mutex);
                shared_->receiving = false;
                dropped.swap(shared_->items);
                forgotten = shared_->take_waker();
            }
            shared_->changed.notify_all();
            shared_.reset();
        }

      private:
        friend class BoundedChannel;
        explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::optional<T> take(std::unique_lock<std::mutex>&) {
            if (shared_->items.empty())
                return std::nullopt;
            std::optional<T> value(std::move(shared_->items.front()));
            shared_->items.pop_front();
            shared_->changed.notify_all();
            return value;
        }
        std::shared_ptr<Shared> shared_;
    };

    // A new channel holding at most `capacity` values (at least one).
    static std::pair<Sender, Receiver> make(std::size_t capacity) {
        auto shared = std::make_shared<Shared>();
        shared->capacity = capacity == 0 ? 1 : capacity;
        return {Sender(shared), Receiver(shared)};
    }
};

}  // namespace kelvanor::desk
