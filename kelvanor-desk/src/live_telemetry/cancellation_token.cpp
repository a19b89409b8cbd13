/*
 * Holds a cancelled flag and a set of wake-up callbacks in one shared state. Cancelling runs the
 * callbacks registered until then, and a later registration runs its callback at once. Child
 * tokens are built on the same callbacks, so a parent's cancel reaches the child but not the other
 * way round.
 */
#include "kelvanor-desk/live_telemetry/cancellation_token.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace kelvanor::desk::live_telemetry {

struct CancellationToken::State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::map<std::uint64_t, std::function<void()>> wakes;
    std::uint64_t next_id = 1;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
    std::map<std::uint64_t, std::function<void()>> wakes;
    {
        std::lock_guard lock(state_->mutex);
        // The exchange makes a second cancel return here, so the callbacks are taken by one cancel
        // only.
        if (state_->cancelled.exchange(true))
            return;
        wakes.swap(state_->wakes);
    }
    // Outside the lock: a wake-up may cancel further tokens (children) or register again.
    for (auto& [id, wake] : wakes)
        wake();
}

bool CancellationToken::is_cancelled() const {
    return state_->cancelled.load();
}

CancellationToken CancellationToken::child() const {
    CancellationToken child;
    // The parent keeps only a weak reference, so a dropped child costs the parent one entry.
    std::weak_ptr<State> weak = child.state_;
    on_cancel([weak] {
        if (auto state = weak.lock()) {
            CancellationToken token;
            token.state_ = std::move(state);
            token.cancel();
        }
    });
    return child;
}

std::uint64_t CancellationToken::on_cancel(std::function<void()> wake) const {
    {
        // Testing the flag under the lock that cancel() takes leaves no gap in which a callback is
        // stored after the map was emptied.
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled.load()) {
            const std::uint64_t id = state_->next_id++;
            state_->wakes.emplace(id, std::move(wake));
            return id;
        }
    }
    wake();
    // Stored ids start at 1, so 0 stands for nothing to forget.
    return 0;
}

void CancellationToken::forget(std::uint64_t id) const {
    std::lock_guard lock(state_->mutex);
    state_->wakes.erase(id);
}

}  // namespace kelvanor::desk::live_telemetry
