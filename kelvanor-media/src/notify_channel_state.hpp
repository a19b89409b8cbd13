#pragma once
// What the two ends of a notify channel share: whether a message waits, how many senders are
// left (none: the channel is closed), and who asked to be told of the next change.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace kelvanor::media {

class NotifyChannelState {
  public:
    std::mutex mutex;
    std::condition_variable changed;
    bool pending = false;
    int senders = 0;
    // Called once by the next send or close, outside the lock.
    std::vector<std::function<void()>> wakers;
};

}  // namespace kelvanor::media
