#pragma once
// The owner of a live connection attempt on the UI thread. An attempt holds sockets, buffers and
// threads whose teardown may wait on the network, so dropping its owner never tears it down
// there: the transfer is told to stop, the attempt is marked abandoned, and the attempt itself is
// released by a task on the background executor. Without a background executor (the app is
// going away) it is released in place.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "kelvanor-desk/live_telemetry/transport/cancellation_token.hpp"

namespace kui {
class BackgroundExecutor;
}

namespace kelvanor::desk::live {

// The status cell shared with the attempt's own threads.
using LiveAttemptStatus = std::atomic<std::uint8_t>;
inline constexpr std::uint8_t live_attempt_active = 0;
// Set by the owner's drop on an attempt still active; any other value is left as it is.
inline constexpr std::uint8_t live_attempt_abandoned = 2;

struct LiveConnectAttempt {
    // The running or finished attempt; empty once moved out.
    std::shared_ptr<void> connection{};
    std::shared_ptr<LiveAttemptStatus> status{};
    // Stops the attempt's cloud transfer at its next check.
    std::optional<CancellationToken> cancel{};
    kui::BackgroundExecutor* background = nullptr;

    LiveConnectAttempt() = default;
    LiveConnectAttempt(std::shared_ptr<void> connection, std::shared_ptr<LiveAttemptStatus> status,
                       std::optional<CancellationToken> cancel, kui::BackgroundExecutor* background)
        : connection(std::move(connection)),
          status(std::move(status)),
          cancel(std::move(cancel)),
          background(background) {}
    LiveConnectAttempt(LiveConnectAttempt&&) = default;
    LiveConnectAttempt& operator=(LiveConnectAttempt&&) = delete;
    LiveConnectAttempt(const LiveConnectAttempt&) = delete;
    LiveConnectAttempt& operator=(const LiveConnectAttempt&) = delete;
    ~LiveConnectAttempt();
};

}  // namespace kelvanor::desk::live
