#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// Held by the video panel for as long as a clip's worker may run. Copies share one channel: a
// message is taken by whichever copy asks first, and every copy sees the close.
class NotifyReceiver {
  public:
    explicit NotifyReceiver(std::shared_ptr<NotifyChannelState> state);

    // Takes the message waiting; `closed` once every sender has gone and nothing waits; none
    // while neither.
    std::optional<NotifyResult> try_receive();
    // Calls `wake` once, from the thread that next sends or closes the channel; at once when a
    // message waits or the channel is closed already. It must not wait for anything.
    void wake_on_change(std::function<void()> wake);
    // Waits until every sender has gone or the time has passed; whether it has.
    bool wait_closed_for(std::chrono::milliseconds patience);

  private:
    friend struct testing::NotifyReceiverProbe;
    std::shared_ptr<NotifyChannelState> state_;
};

std::pair<NotifySender, NotifyReceiver> make_notify_channel();

}  // namespace kelvanor::media
