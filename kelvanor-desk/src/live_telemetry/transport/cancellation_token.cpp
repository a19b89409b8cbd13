/*
 * Implements a cancellation signal that can be polled, waited on, hooked with callbacks and passed
 * down to child tokens. A State block behind each token holds the flag, and its mutex guards all
 * the fields. Cancelling happens once: cancel() sets the flag and takes the callbacks and children
 * out under the lock, then runs them without it. Cancelling a child leaves its parent untouched.
 */
#include "kelvanor-desk/live_telemetry/transport/cancellation_token.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace kelvanor::desk::live {

struct CancellationToken::State {
    std::mutex mutex;
    std::condition_variable cancelled_signal;
    bool cancelled = false;
    // Starts at 1 because on_cancel returns 0 for a callback it ran at once; forget(0) then erases
    // nothing.
    std::uint64_t next_registration = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
    // Weak, so a parent does not keep abandoned children alive; child() prunes the expired ones
    // before adding another.
    std::vector<std::weak_ptr<State>> children;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

CancellationToken CancellationToken::child() const {
    auto child_state = std::make_shared<State>();
    bool cancel_now = false;
    {
        std::lock_guard lock(state_->mutex);
        cancel_now = state_->cancelled;
        if (!cancel_now) {
            std::erase_if(state_->children, [](const auto& weak) { return weak.expired(); });
            state_->children.push_back(child_state);
        }
    }
    CancellationToken made(child_state);
    // A parent already cancelled has handed out its child list, so the new child is cancelled
    // directly instead of being registered.
    if (cancel_now) {
        made.cancel();
    }
    return made;
}

void CancellationToken::cancel() const {
    std::map<std::uint64_t, std::function<void()>> callbacks;
    std::vector<std::weak_ptr<State>> children;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) {
            return;
        }
        state_->cancelled = true;
        callbacks.swap(state_->callbacks);
        children.swap(state_->children);
    }
    state_->cancelled_signal.notify_all();
    // Runs on the cancelling thread in order of registration, with the mutex free so that a
    // callback may use this token again.
    for (auto& [registration, callback] : callbacks) {
        callback();
    }
    for (const auto& weak : children) {
        if (auto child_state = weak.lock()) {
            CancellationToken(child_state).cancel();
        }
    }
}

bool CancellationToken::is_cancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

bool CancellationToken::wait_for(std::chrono::steady_clock::duration limit) const {
    std::unique_lock lock(state_->mutex);
    // Returns true as soon as the token is cancelled, at once if it already was, and false when
    // the limit passes first.
    return state_->cancelled_signal.wait_for(lock, limit, [this] { return state_->cancelled; });
}

std::uint64_t CancellationToken::on_cancel(std::function<void()> callback) const {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            const std::uint64_t registration = state_->next_registration++;
            state_->callbacks[registration] = std::move(callback);
            return registration;
        }
    }
    callback();
    return 0;
}

// Does not wait for a callback that cancel() has already taken, so a callback should own whatever
// it touches.
void CancellationToken::forget(std::uint64_t registration) const {
    std::lock_guard lock(state_->mutex);
    state_->callbacks.erase(registration);
}

}  // namespace kelvanor::desk::live
