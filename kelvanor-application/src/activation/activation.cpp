#include "kelvanor-application/activation/activation.hpp"

namespace kelvanor::application {

ActivationSender::ActivationSender(std::shared_ptr<ActivationShared> shared)
    : shared_(std::move(shared)) {}

ActivationSender::~ActivationSender() {
    shared_->closed.store(true, std::memory_order_release);
    shared_->closed_signal.notify_all();
}

Task<bool> ActivationWaiter::wait() const {
    while (!shared_->closed.load(std::memory_order_acquire)) {
        const auto seen = shared_->closed_signal.generation();
        if (shared_->closed.load(std::memory_order_acquire)) {
            break;
        }
        co_await shared_->closed_signal.wait(seen, std::chrono::steady_clock::time_point::max());
    }
    co_return answer();
}

bool ActivationWatcher::tick() {
    if (!sender_) {
        return false;
    }
    if (shared_->state.load() == activation_pending) {
        return true;
    }
    sender_.reset();
    return false;
}

Task<void> ActivationWatcher::run() {
    while (tick()) {
        co_await sleep_for(activation_watch_period);
    }
}

Activation::Parts Activation::create() {
    auto shared = std::make_shared<ActivationShared>();
    // One sending end shared by owner and watcher: the signal closes when both let go.
    auto sender = std::make_shared<ActivationSender>(shared);
    return Parts{Activation(shared, sender), ActivationWaiter(shared),
                 ActivationWatcher(shared, sender)};
}

Activation::~Activation() {
    if (shared_) {
        std::uint8_t expected = activation_pending;
        shared_->state.compare_exchange_strong(expected, activation_abandoned);
    }
}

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
