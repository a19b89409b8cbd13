#include "kelvanor-media/notify_channel.hpp"

namespace kelvanor::media {

class NotifyChannelState {
  public:
    std::mutex mutex;
    std::condition_variable changed;
    bool pending = false;
    int senders = 0;
};

NotifySender::NotifySender(std::shared_ptr<NotifyChannelState> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

NotifySender::~NotifySender() {
    release();
}

void NotifySender::release() {
    if (!state_) {
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        --state_->senders;
    }
    state_->changed.notify_all();
    state_.reset();
}

bool NotifySender::try_send() {
    if (!state_) {
        return false;
    }
    {
        std::lock_guard lock(state_->mutex);
        if (state_->pending) {
            return false;
        }
        state_->pending = true;
    }
    state_->changed.notify_all();
    return true;
}

NotifyReceiver::NotifyReceiver(std::shared_ptr<NotifyChannelState> state)
    : state_(std::move(state)) {}

NotifyResult NotifyReceiver::receive_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    const bool woken = state_->changed.wait_for(
        lock, timeout, [&] { return state_->pending || state_->senders == 0; });
    if (state_->pending) {
        state_->pending = false;
        return NotifyResult::message;
    }
    return woken ? NotifyResult::closed : NotifyResult::timeout;
}

std::pair<NotifySender, NotifyReceiver> make_notify_channel() {
    auto state = std::make_shared<NotifyChannelState>();
    return {NotifySender(state), NotifyReceiver(state)};
}

}  // namespace kelvanor::media
