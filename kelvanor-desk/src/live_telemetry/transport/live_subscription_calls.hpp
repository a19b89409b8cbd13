#pragma once
// The cloud requests of a live link, each run through `with_cloud_token` and its failure made
// a link failure: the session's own failure is terminal exactly for the session-expired text;
// an API failure keeps its display text and HTTP status, terminal for 400, 401, 403 and 409.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/live_telemetry/transport/live_frame_sink.hpp"
#include "kelvanor-desk/live_telemetry/transport/live_transport.hpp"

namespace kelvanor::desk::live {

struct LiveChannelName {
    std::string name;
    std::uint16_t id = 0;
};

// Each request is abandoned once `link` is cancelled.
std::expected<LiveSubscription, LiveLinkError> create_live_subscription(
    CloudSession& session, const std::string& telemetry_stream_id, const std::string& offer,
    const std::string& idempotency_key, const CancellationToken& link);
std::expected<LiveChannelName, LiveLinkError> complete_live_subscription(
    CloudSession& session, const std::string& subscription_id, const CancellationToken& link);
// The new expiry time; the request is abandoned once `stop` is cancelled.
std::expected<std::string, LiveLinkError> renew_live_subscription(
    CloudSession& session, const std::string& subscription_id, const CancellationToken& stop);
// Best effort, bounded by `limit`; the outcome is not reported.
void delete_live_subscription(const std::shared_ptr<CloudSession>& session,
                              const std::string& subscription_id, std::chrono::milliseconds limit);
using LiveDeviceListing = std::expected<std::vector<LiveDevice>, LiveLinkError>;
// The team's live devices; nothing once the link is cancelled, whose stop abandons the request.
std::optional<LiveDeviceListing> list_live_devices(const std::shared_ptr<CloudSession>& session,
                                                   const std::string& organization_id,
                                                   const CancellationToken& link);

}  // namespace kelvanor::desk::live
