#pragma once
// The attach task of one added live session: one connection attempt after another, with
// back-off between them, a check before each new attempt that the device still publishes the
// same session, and a report of every attempt's end. It stops for good on cancellation, on a
// terminal failure, when the device moved on to another session, or when the signed-in cloud
// account changes. Runs on the thread that calls it until it ends.

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "kelvanor-desk/live_telemetry/transport/live_transport.hpp"

namespace kelvanor::desk::live {

inline constexpr const char* account_changed_message =
    "Cloud account changed. Add this session again after signing in.";
inline constexpr const char* session_ended_message =
    "This live session ended before it could be added. Refresh Live Devices to select an active "
    "session.";
// The attempt number of the account-changed event.
inline constexpr std::uint64_t account_changed_attempt = std::numeric_limits<std::uint64_t>::max();

struct LiveAttachStatus {
    enum class Kind { failed, retrying, session_changed };
    Kind kind = Kind::retrying;
    std::string message;  // failed only
    std::uint64_t attempt = 0;
    friend bool operator==(const LiveAttachStatus&, const LiveAttachStatus&) = default;
};

struct LiveAttachOutputs {
    // Posts one event, waiting at most `wait` for room; false when it was dropped.
    std::function<bool(const LiveAttachStatus&, std::chrono::milliseconds wait)> post;
    // Offers one wake-up to the coordinator without waiting.
    std::function<void()> wake;
};

struct LiveAttachInputs {
    LiveAttemptContext context;
    std::string organization;
    CancellationToken token;
    LiveAttachOutputs outputs;
    std::uint64_t expected_generation = 0;
    // When set, the task first waits for it: true when the attachment was released to connect,
    // false when it was abandoned. The wait also ends, false, once the token is cancelled or
    // `account_moved_on` (asked on each look) says the signed-in account changed.
    std::function<bool(const CancellationToken& token,
                       const std::function<bool()>& account_moved_on)>
        gate{};
    // How often the account's generation is looked at while the task runs.
    std::chrono::milliseconds account_check{200};
};

void run_live_attach_task(LiveAttachInputs inputs);

}  // namespace kelvanor::desk::live
