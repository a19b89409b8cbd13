/*
 * A one-shot cancel flag with callbacks, linked into a tree in which firing a parent fires its
 * children. fire() takes both lists out under the mutex and works through them unlocked, callbacks
 * first, then children. Parents hold children weakly, so a child lives only as long as someone
 * else keeps it.
 */
#include "kelvanor-mcp/transport/cancel_signal.hpp"

namespace kelvanor::mcp {

std::shared_ptr<CancelSignal> CancelSignal::make() {
    return std::shared_ptr<CancelSignal>(new CancelSignal());
}

std::shared_ptr<CancelSignal> CancelSignal::child() {
    auto below = make();
    {
        std::lock_guard lock(mutex_);
        if (!fired_) {
            // Forget children that are gone, so a long-lived parent stays small.
            std::erase_if(children_, [](const auto& weak) { return weak.expired(); });
            children_.push_back(below);
            return below;
        }
    }
    // The parent had already fired, so the child is returned fired.
    below->fire();
    return below;
}

void CancelSignal::fire() {
    std::map<std::uint64_t, std::function<void()>> callbacks;
    std::vector<std::weak_ptr<CancelSignal>> children;
    {
        std::lock_guard lock(mutex_);
        if (fired_) {
            // A second caller returns at once, perhaps while the first is still running callbacks.
            return;
        }
        fired_ = true;
        callbacks.swap(callbacks_);
        children.swap(children_);
    }
    fired_cv_.notify_all();
    for (auto& [key, callback] : callbacks) {
        callback();
    }
    {
        std::lock_guard lock(mutex_);
        callbacks_done_ = true;
    }
    fired_cv_.notify_all();
    for (auto& weak : children) {
        if (auto child = weak.lock()) {
            child->fire();
        }
    }
}

bool CancelSignal::fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
}

CancelSignal::Registration CancelSignal::on_fire(std::function<void()> callback) {
    {
        std::lock_guard lock(mutex_);
        if (!fired_) {
            const auto key = next_key_++;
            callbacks_.emplace(key, std::move(callback));
            return Registration(weak_from_this(), key);
        }
    }
    // Already fired: the callback runs on the caller's thread, and the empty registration has
    // nothing to undo.
    callback();
    return {};
}

CancelSignal::Registration& CancelSignal::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        reset();
        signal_ = std::move(other.signal_);
        key_ = other.key_;
        other.key_ = 0;
    }
    return *this;
}

// Once this returns, the callback is not running and will not run: it was either erased in time or
// waited for. Calling it from a callback of the same signal would wait for itself.
void CancelSignal::Registration::reset() {
    if (auto signal = signal_.lock(); signal && key_ != 0) {
        std::unique_lock lock(signal->mutex_);
        if (signal->callbacks_.erase(key_) == 0 && signal->fired_) {
            signal->fired_cv_.wait(lock, [&] { return signal->callbacks_done_; });
        }
    }
    signal_.reset();
    key_ = 0;
}

}  // namespace kelvanor::mcp
