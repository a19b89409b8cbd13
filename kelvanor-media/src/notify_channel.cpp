#include "kelvanor-media/notify_channel.hpp"

#include "notify_channel_state.hpp"

namespace kelvanor::media {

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

std::pair<NotifySender, NotifyReceiver> make_notify_channel() {
    auto state = std::make_shared<NotifyChannelState>();
    return {NotifySender(state), NotifyReceiver(state)};
}

}  // namespace kelvanor::media
