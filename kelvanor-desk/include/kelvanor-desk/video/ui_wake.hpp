#pragma once
// The way back to the UI thread for a clip's threads: a signal from a worker (a picture
// delivered, a timeline answer, a worker ended) resumes the clip's task on the UI thread's
// executor. The clip withdraws it when it closes, so that a signal coming later, even after the
// app has gone, reaches nothing.

#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>

#include "ui-framework/executor.hpp"

namespace kelvanor::desk {

class UiWake {
  public:
    explicit UiWake(kui::ForegroundExecutor& ui) : ui_(&ui) {}

    // Safe from any thread: runs `work` on the UI thread unless withdrawn first.
    void post(std::function<void()> work);
    // UI thread: later posts are dropped.
    void withdraw();

  private:
    std::mutex mutex_;
    kui::ForegroundExecutor* ui_;
};

// `co_await next_change(receiver, wake)`: resumes on the UI thread once the receiver's channel
// has a message or has closed (at once when it has). `Receiver` offers `wake_on_change`.
template <class Receiver>
struct ChannelSignalWait {
    Receiver* receiver;
    std::shared_ptr<UiWake> wake;

    bool await_ready() const { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        receiver->wake_on_change([wake = wake, h, life = kui::life_of(h)] {
            wake->post([h, life] {
                if (life->alive)
                    h.resume();
            });
        });
    }
    void await_resume() const {}
};

template <class Receiver>
ChannelSignalWait<Receiver> next_change(Receiver& receiver, std::shared_ptr<UiWake> wake) {
    return {&receiver, std::move(wake)};
}

}  // namespace kelvanor::desk
