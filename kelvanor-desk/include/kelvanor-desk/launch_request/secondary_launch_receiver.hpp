#pragma once
// The running instance's side of the launch hand-over: a thread ("kelvanor-launch") that takes
// one forwarded request after another from the launch listener and hands each to the UI thread.
// After a failure it waits 100 ms, doubling with each further failure up to 5 s, and warns at
// most once a minute.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "kelvanor-desk/launch_request/launch_request.hpp"
#include "kelvanor-platform/local_endpoint.hpp"

namespace kelvanor::desk {

inline constexpr std::chrono::milliseconds first_receive_retry{100};
inline constexpr std::chrono::milliseconds longest_receive_retry{5000};

// The wait after `failures` consecutive failures (1 for the first).
std::chrono::milliseconds receive_retry_delay(unsigned failures);

class SecondaryLaunchReceiver {
  public:
    // `deliver` runs on the receiving thread; it posts the request to the UI thread.
    SecondaryLaunchReceiver(platform::OwnerOnlyListener listener,
                            std::function<void(LaunchRequest)> deliver);
    // Stops taking requests and releases the endpoint.
    ~SecondaryLaunchReceiver();
    SecondaryLaunchReceiver(const SecondaryLaunchReceiver&) = delete;
    SecondaryLaunchReceiver& operator=(const SecondaryLaunchReceiver&) = delete;

  private:
    void run();

    platform::OwnerOnlyListener listener_;
    std::function<void(LaunchRequest)> deliver_;
    std::atomic<bool> stopping_{false};
    // Written once to wake the thread when the receiver stops (-1 when none could be made).
    int stop_fd_ = -1;
    std::thread thread_;
};

}  // namespace kelvanor::desk
