/*
 * Signals between threads with a single pending flag instead of a queue, so sends made before the
 * receiver looks merge into one. The channel closes when its last sender is released. A receiver
 * can poll, register a callback for the next change, or block until the close.
 */
#include "kelvanor-media/notify_channel.hpp"

#include "notify_channel_state.hpp"

namespace kelvanor::media {

namespace {

// The wakers are taken under the lock and called outside it: a waker may post to another thread.
void call_wakers(std::vector<std::function<void()>> wakers) {
    for (auto& wake : wakers) {
        wake();
    }
}

}  // namespace

NotifySender::NotifySender(std::shared_ptr<NotifyChannelState> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

NotifySender::~NotifySender() {
    release();
}

// Clearing the state at the end makes a repeated call harmless, so the destructor may follow an
// explicit release.
void NotifySender::release() {
    if (!state_) {
        return;
    }
    std::vector<std::function<void()>> wakers;
    {
        std::lock_guard lock(state_->mutex);
        // Wakers are taken by the last sender alone; while others remain, nothing has changed for
        // the receiver.
        if (--state_->senders == 0) {
            wakers.swap(state_->wakers);
        }
    }
    state_->changed.notify_all();
    state_.reset();
    call_wakers(std::move(wakers));
}

bool NotifySender::try_send() {
    if (!state_) {
        return false;
    }
    std::vector<std::function<void()>> wakers;
    {
        std::lock_guard lock(state_->mutex);
        // The message already waiting covers this one, so false here does not mean a lost signal.
        if (state_->pending) {
            return false;
        }
        state_->pending = true;
        wakers.swap(state_->wakers);
    }
    state_->changed.notify_all();
    call_wakers(std::move(wakers));
    return true;
}

NotifyReceiver::NotifyReceiver(std::shared_ptr<NotifyChannelState> state)
    : state_(std::move(state)) {}

// A pending message is reported before the close, so one sent just before the last sender went
// still arrives.
std::optional<NotifyResult> NotifyReceiver::try_receive() {
    std::lock_guard lock(state_->mutex);
    if (state_->pending) {
        state_->pending = false;
        return NotifyResult::message;
    }
    if (state_->senders == 0) {
        return NotifyResult::closed;
    }
    return std::nullopt;
}

// Fires once and must be registered again for later changes. Check and registration share one
// lock, so no change slips between them; if one is already there, the callback runs at once on the
// calling thread.
void NotifyReceiver::wake_on_change(std::function<void()> wake) {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->pending && state_->senders > 0) {
            state_->wakers.push_back(std::move(wake));
            return;
        }
    }
    wake();
}

bool NotifyReceiver::wait_closed_for(std::chrono::milliseconds patience) {
    std::unique_lock lock(state_->mutex);
    // A message also wakes this wait, but the condition sends it back to sleep and leaves the
    // message pending.
    return state_->changed.wait_for(lock, patience, [&] { return state_->senders == 0; });
}

std::pair<NotifySender, NotifyReceiver> make_notify_channel() {
    auto state = std::make_shared<NotifyChannelState>();
    return {NotifySender(state), NotifyReceiver(state)};
}

}  // namespace kelvanor::media
