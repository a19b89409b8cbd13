/*
 * Wraps each cloud request of a live link so that callers see plain link types and one kind of
 * error. Most requests go through cloud_call_until, which ties a cancellation token to the API
 * client's abandon flag and then has cloud_call flatten session and API failures into a
 * LiveLinkError. Deletion is the exception: it takes no token and reports nothing, so it still
 * works for a link that has been cancelled.
 */
#include "live_telemetry/transport/live_subscription_calls.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/overdue_cloud_calls.hpp"
#include "orsolt-api-client/api_client.hpp"
#include "orsolt-api-client/api_error.hpp"
#include "orsolt-api-client/cancel_flag.hpp"

#include <memory>
#include <optional>

namespace kelvanor::desk::live {
namespace {

using orsolt::api::ApiClient;
using orsolt::api::ApiError;

LiveLinkError link_error_from_api(const ApiError& error) {
    // These kinds mean the server did answer, so the status is meaningful; for other kinds the
    // error carries no status and stays retryable.
    const bool http_reply = error.kind == ApiError::Kind::problem ||
                            error.kind == ApiError::Kind::unexpected_status ||
                            error.kind == ApiError::Kind::undecodable_reply;
    std::string text = error.text();
    // A refusal whose problem says nothing is shown as any reply the link cannot use.
    if (text.empty() && http_reply) {
        text = "Orsolt Cloud returned " + orsolt::api::status_text(error.status) +
               " with an unexpected response";
    }
    LiveLinkError made = LiveLinkError::make(std::move(text), false);
    // The range check keeps the narrowing to 16 bits exact. A 409, for example, is stored as 409
    // and then classed by is_terminal_status.
    if (http_reply && error.status > 0 && error.status <= 0xffff) {
        made.status_code = static_cast<std::uint16_t>(error.status);
        made.terminal = is_terminal_status(*made.status_code);
    }
    return made;
}

// One cloud call with a fresh token; both kinds of failure become a link failure.
template <typename Call>
auto cloud_call(CloudSession& session, Call call)
    -> std::expected<typename decltype(call(session.api_client()))::value_type, LiveLinkError> {
    auto outcome = with_cloud_token(session, call);
    // Two results are nested here: the outer one fails when the session cannot supply a token, the
    // inner one when the API call itself fails.
    if (!outcome) {
        return std::unexpected(live_link_error_from_session(outcome.error()));
    }
    if (!*outcome) {
        return std::unexpected(link_error_from_api(outcome->error()));
    }
    return std::move(**outcome);
}

// The same, abandoned as soon as `stop` is cancelled: a request in flight is dropped and no
// retry follows. A renewal of the token that the call waits for is the session's, shared with
// its other callers, and runs to its end.
template <typename Call>
auto cloud_call_until(CloudSession& session, const CancellationToken& stop, Call call) {
    const orsolt::api::CancelFlag abandon = orsolt::api::new_cancel_flag();
    // The flag is captured by value because forget() does not wait for a callback already under
    // way. If `stop` is cancelled beforehand, the flag is set right here, before the request
    // begins.
    const std::uint64_t watch =
        stop.on_cancel([abandon] { orsolt::api::cancel_flag_set(abandon); });
    const ApiClient client = session.api_client().abandoned_when(abandon);
    // The client offered by cloud_call is ignored in favour of the one bound to the abandon flag;
    // using the offered one would make the request deaf to `stop`.
    auto reply = cloud_call(session, [&](const ApiClient&) { return call(client); });
    stop.forget(watch);
    return reply;
}

}  // namespace

std::expected<LiveSubscription, LiveLinkError> create_live_subscription(
    CloudSession& session, const std::string& telemetry_stream_id, const std::string& offer,
    const std::string& idempotency_key, const CancellationToken& link) {
    // The key comes from the caller, which lets repeated attempts present the same one.
    auto reply = cloud_call_until(session, link, [&](const ApiClient& client) {
        return client.create_telemetry_subscription(
            {.telemetry_stream_id = telemetry_stream_id, .sdp_offer = offer}, idempotency_key);
    });
    if (!reply) {
        return std::unexpected(reply.error());
    }
    return LiveSubscription{.id = reply->id,
                            .sdp_answer = reply->sdp_answer,
                            .akln_header = reply->akln_header,
                            .protocol_version = reply->protocol_version,
                            .schema_fingerprint = reply->schema_fingerprint,
                            .logical_session_id = reply->logical_session_id,
                            .epoch_id = reply->epoch_id,
                            .expires_at = reply->expires_at};
}

std::expected<LiveChannelName, LiveLinkError> complete_live_subscription(
    CloudSession& session, const std::string& subscription_id, const CancellationToken& link) {
    auto reply = cloud_call_until(session, link, [&](const ApiClient& client) {
        return client.complete_telemetry_subscription(subscription_id);
    });
    if (!reply) {
        return std::unexpected(reply.error());
    }
    // The cloud chooses this name and id; the caller opens its telemetry channel with them.
    return LiveChannelName{reply->data_channel.name, reply->data_channel.id};
}

std::expected<std::string, LiveLinkError> renew_live_subscription(
    CloudSession& session, const std::string& subscription_id, const CancellationToken& stop) {
    auto reply = cloud_call_until(session, stop, [&](const ApiClient& client) {
        return client.renew_telemetry_subscription(subscription_id);
    });
    if (!reply) {
        return std::unexpected(reply.error());
    }
    return reply->expires_at;
}

void delete_live_subscription(const std::shared_ptr<CloudSession>& session,
                              const std::string& subscription_id, std::chrono::milliseconds limit) {
    // The closure holds its own session pointer and id, so it does not depend on the caller's
    // references. No link token is involved, since teardown cancels that before it gets here.
    run_cloud_call_within(limit, [session, subscription_id] {
        (void)session->api_client().delete_telemetry_subscription(subscription_id);
    });
}

std::optional<LiveDeviceListing> list_live_devices(const std::shared_ptr<CloudSession>& session,
                                                   const std::string& organization_id,
                                                   const CancellationToken& link) {
    // Three outcomes are kept apart: no value for a cancelled link, an error for a failed request,
    // and the devices otherwise.
    if (link.is_cancelled()) {
        return std::nullopt;
    }
    auto reply = cloud_call_until(*session, link, [&](const ApiClient& client) {
        return client.list_live_devices(organization_id);
    });
    // Checked again because an abandoned request comes back as an error, which would look like a
    // real failure; a reply that arrived just in time is dropped too.
    if (link.is_cancelled()) {
        return std::nullopt;
    }
    if (!reply) {
        return std::unexpected(std::move(reply.error()));
    }
    return LiveDeviceListing(std::move(reply->items));
}

}  // namespace kelvanor::desk::live
