#pragma once
// Where a live link hands what it receives: the reception side (the link's queue and frame
// pipeline) checks the publisher's header, then takes every raw frame with its arrival time.
// The link owns the WebRTC side only; everything about frames lives behind this seam.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "kelvanor-desk/live_telemetry/transport/cancellation_token.hpp"
#include "kelvanor-desk/live_telemetry/transport/live_link_error.hpp"

namespace kelvanor::desk::live {

// The cloud's reply to a subscription, as the link keeps it.
struct LiveSubscription {
    std::string id;
    std::string sdp_answer;
    std::string akln_header;  // standard base64
    std::uint32_t protocol_version = 0;
    std::string schema_fingerprint;
    std::string logical_session_id;
    std::string epoch_id;
    std::string expires_at;  // RFC 3339
};

// Takes the frames of one running link. `admit` is called on the WebRTC stack's thread for
// every message of the telemetry channel, in order, and must never block.
class LiveFrameSink {
  public:
    virtual ~LiveFrameSink() = default;
    virtual void admit(std::span<const std::byte> frame,
                       std::chrono::steady_clock::time_point arrival) = 0;
    // Why the reception side cancelled the link token (a reconnect it asked for), taken once;
    // the link reports it as the reason the link ended.
    virtual std::optional<std::string> take_reconnect_reason() = 0;
};

// The reception side of one attachment, kept across its attempts.
class LiveReception {
  public:
    virtual ~LiveReception() = default;
    // Checks the publisher's header in the subscription reply; its error ends the attempt.
    virtual std::expected<void, LiveLinkError> check_header(const LiveSubscription& reply) = 0;
    // Starts the reception of one link (attempt 1 is the first); the sink lives until the link
    // token is cancelled. A failure ends the attempt.
    virtual std::expected<std::shared_ptr<LiveFrameSink>, LiveLinkError> start(
        std::uint64_t attempt, const LiveSubscription& reply, const CancellationToken& link) = 0;
    // Waits until the reception started for the link has ended (called after its token was
    // cancelled).
    virtual void wait_stopped() = 0;
};

}  // namespace kelvanor::desk::live
