#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace kelvanor::media {

// A channel of empty messages with room for one: sending never waits (a full
// channel drops the message), and the channel closes when its last sender
// goes. The frame-ready and worker-exit signals of a clip are such channels.
class NotifyChannelState;

namespace testing {
struct NotifyReceiverProbe;
}

class NotifySender {
  public:
    explicit NotifySender(std::shared_ptr<NotifyChannelState> state);
    NotifySender(const NotifySender&) = delete;
    NotifySender& operator=(const NotifySender&) = delete;
    NotifySender(NotifySender&& other) noexcept = default;
    NotifySender& operator=(NotifySender&&) = delete;
    ~NotifySender();

    // False when the channel was full or this sender was released.
    bool try_send();
    // Lets go of the channel before the sender itself goes.
    void release();

  private:
    std::shared_ptr<NotifyChannelState> state_;
};

enum class NotifyResult { message, timeout, closed };

// Held by the video panel for as long as a clip's worker may run; the tests wait on it.
class NotifyReceiver {
  public:
    explicit NotifyReceiver(std::shared_ptr<NotifyChannelState> state);

  private:
    friend struct testing::NotifyReceiverProbe;
    std::shared_ptr<NotifyChannelState> state_;
};

std::pair<NotifySender, NotifyReceiver> make_notify_channel();

}  // namespace kelvanor::media
