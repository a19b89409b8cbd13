#pragma once
// The wake of the script reload driver: a channel of capacity 1 that carries no data. Requests
// put a signal in without waiting (a full channel means a wake is already pending, so several
// requests before the driver wakes collapse into one); the driver awaits the next signal on the
// UI thread's executor. The channel closes for the driver once every sender has been closed, and
// for the senders once the driver has gone. UI thread only.

#include <coroutine>
#include <cstddef>
#include <functional>
#include <memory>

#include "ui-framework/executor.hpp"

namespace kelvanor::desk {

class ReloadSignal {
    struct Shared {
        kui::ForegroundExecutor* executor = nullptr;
        bool pending = false;
        std::size_t senders = 0;
        bool receiving = true;
        std::function<void()> waiter;  // resumes the awaiting driver on a later turn

        void wake();
    };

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
        // Dropping a sender never wakes the driver: the executor may already be gone when the
        // app ends. Closing the last one on purpose does.
        ~Sender() { release(false); }

        // False when a signal is already pending or the driver has gone.
        bool try_send();
        // This sender stops; the driver wakes to end when it was the last one.
        void close() { release(true); }

      private:
        friend class ReloadSignal;
        explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) { join(); }
        void release(bool wake_when_last);
        void join() {
            if (shared_)
                ++shared_->senders;
        }
        std::shared_ptr<Shared> shared_;
    };

    class Receiver {
      public:
        Receiver() = default;
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&&) noexcept = default;
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;
        ~Receiver();

        struct Awaiter {
            Shared* shared;
            bool await_ready() const { return !shared || shared->pending || shared->senders == 0; }
            template <class P>
            void await_suspend(std::coroutine_handle<P> h) {
                auto life = kui::life_of(h);
                shared->waiter = [h, life] {
                    if (life->alive)
                        h.resume();
                };
            }
            // True for a signal (taken), false once every sender has gone.
            bool await_resume() const;
        };
        // `co_await receiver.next()`.
        Awaiter next() { return {shared_.get()}; }

      private:
        friend class ReloadSignal;
        explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<Shared> shared_;
    };

    // A new channel whose driver resumes on `executor`.
    static std::pair<Sender, Receiver> make(kui::ForegroundExecutor& executor);
};

}  // namespace kelvanor::desk
