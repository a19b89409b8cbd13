/*
 * Settles a one-shot gate exactly once, by a compare-and-swap on a shared state that starts as
 * pending. Owner and watcher share one sender, whose destructor closes the signal and runs the
 * registered wakes, so waiters hear of it only after both have let go.
 */
#include "kelvanor-application/activation/activation.hpp"

#include <utility>

namespace kelvanor::application {

ActivationSender::ActivationSender(std::shared_ptr<ActivationShared> shared)
    : shared_(std::move(shared)) {}

ActivationSender::~ActivationSender() {
    std::vector<std::function<void()>> wakes;
    {
        // Flag and list change under one lock, so a wake is either swapped out here or run by
        // when_closed itself. The callbacks run after the lock is released, so they may call
        // when_closed again without deadlock.
        std::lock_guard lock(shared_->wakes_mutex);
        shared_->closed.store(true, std::memory_order_release);
        wakes.swap(shared_->wakes);
    }
    for (auto& wake : wakes) {
        wake();
    }
}

void ActivationWaiter::when_closed(std::function<void()> wake) const {
    {
        std::lock_guard lock(shared_->wakes_mutex);
        if (!shared_->closed.load(std::memory_order_acquire)) {
            shared_->wakes.push_back(std::move(wake));
            return;
        }
    }
    wake();
}

bool ActivationWatcher::tick() {
    if (!sender_) {
        return false;
    }
    if (shared_->state.load() == activation_pending) {
        return true;
    }
    // Activated and abandoned both end the watch; later ticks stop at the empty pointer.
    sender_.reset();
    return false;
}

Activation::Parts Activation::create() {
    auto shared = std::make_shared<ActivationShared>();
    // One sending end shared by owner and watcher: the signal closes when both let go.
    auto sender = std::make_shared<ActivationSender>(shared);
    return Parts{Activation(shared, sender), ActivationWaiter(shared),
                 ActivationWatcher(shared, sender)};
}

void Activation::abandon() {
    if (shared_) {
        std::uint8_t expected = activation_pending;
        // Succeeds only while pending, so abandoning after activation keeps the activated state.
        shared_->state.compare_exchange_strong(expected, activation_abandoned);
    }
    sender_.reset();
    shared_.reset();
}

Activation& Activation::operator=(Activation&& other) noexcept {
    if (this != &other) {
        abandon();
        shared_ = std::move(other.shared_);
        sender_ = std::move(other.sender_);
    }
    return *this;
}

Activation::~Activation() {
    abandon();
}

// Returns the state it found: pending means this call won. Must not be called once shared_ is
// released.
std::uint8_t Activation::activate() {
    std::uint8_t expected = activation_pending;
    if (shared_->state.compare_exchange_strong(expected, activation_activated)) {
        // The owner has said all it will: the watcher's next tick alone opens the gate.
        sender_.reset();
        return activation_pending;
    }
    return expected;
}

}  // namespace kelvanor::application
