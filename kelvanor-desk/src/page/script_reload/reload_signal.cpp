/*
 * A single-slot signal between senders and one waiting coroutine. Requests sent before the
 * receiver takes the first one merge into it, since pending is a flag and not a count.
 */
#include "kelvanor-desk/page/script_reload/reload_signal.hpp"

#include <utility>

namespace kelvanor::desk {

// The driver resumes on a turn of its own, never inside the requester's update.
void ReloadSignal::Shared::wake() {
    if (!waiter)
        return;
    // Clears the waiter while posting it, so one wait is resumed once.
    executor->post(std::exchange(waiter, nullptr));
}

bool ReloadSignal::Sender::try_send() {
    if (!shared_ || !shared_->receiving || shared_->pending)
        return false;
    shared_->pending = true;
    shared_->wake();
    return true;
}

void ReloadSignal::Sender::release(bool wake_when_last) {
    if (!shared_)
        return;
    // The last sender can wake the receiver without setting pending, and the wait then yields
    // false.
    if (--shared_->senders == 0 && wake_when_last)
        shared_->wake();
    shared_.reset();
}

ReloadSignal::Receiver::~Receiver() {
    if (!shared_)
        return;
    shared_->receiving = false;
    shared_->pending = false;
    shared_->waiter = nullptr;
}

bool ReloadSignal::Receiver::Awaiter::await_resume() const {
    if (!shared || !shared->pending)
        return false;
    // Reset on receipt, so that the next try_send can succeed.
    shared->pending = false;
    return true;
}

std::pair<ReloadSignal::Sender, ReloadSignal::Receiver> ReloadSignal::make(
    kui::ForegroundExecutor& executor) {
    auto shared = std::make_shared<Shared>();
    shared->executor = &executor;
    return {Sender(shared), Receiver(shared)};
}

}  // namespace kelvanor::desk
