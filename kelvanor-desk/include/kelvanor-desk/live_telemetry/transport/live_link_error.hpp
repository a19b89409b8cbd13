#pragma once
// The failure of a live link step. Terminal failures end the attachment (the cloud session
// expired, the cloud refused a request with 400, 401, 403 or 409, the publisher's header was
// rejected, the telemetry channel conflicts with the bootstrap channel); the others lead to a
// new attempt after `live_retry_delay`.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvanor::desk::live {

inline constexpr const char* live_transport_log_target = "kelvanor_desk::live_telemetry::transport";
// A step that stopped because its link was cancelled: the attempt ends quietly.
inline constexpr const char* live_cancelled_message = "Live connection cancelled";

struct LiveLinkError {
    std::string message;
    std::optional<std::uint16_t> status_code;
    bool terminal = false;

    static LiveLinkError make(std::string text, bool terminal) {
        return {std::move(text), std::nullopt, terminal};
    }
    friend bool operator==(const LiveLinkError&, const LiveLinkError&) = default;
};

// 1, 2, 4, 8 and 15 s for attempt 0, 1, 2, 3 and 4 or more, times a factor drawn uniformly
// from [0.8, 1.2).
std::chrono::duration<double> live_retry_delay(std::uint64_t attempt);

// A failure of the cloud session (a display text) as a link failure: terminal exactly for the
// session-expired text.
LiveLinkError live_link_error_from_session(const std::string& text);
// Whether an HTTP status refuses for good: 400, 401, 403 and 409.
bool is_terminal_status(std::uint16_t status);

}  // namespace kelvanor::desk::live
