#pragma once
// What the two ends of a notify channel share: whether a message waits, and how many senders
// are left (none: the channel is closed).

#include <condition_variable>
#include <mutex>

namespace kelvanor::media {

class NotifyChannelState {
  public:
    std::mutex mutex;
    std::condition_variable changed;
    bool pending = false;
    int senders = 0;
};

}  // namespace kelvanor::media
