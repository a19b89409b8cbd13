// The account, live device, option list and live subscription calls of the
// cloud API client. None keeps state or retries on its own: the send path
// does, and it retries a POST only when it carries a key.

#include "orsolt-api-client/api_client.hpp"
#include "orsolt-api-client/reply_decoding.hpp"

namespace orsolt::api {
namespace {

// These words become the last path segment of the filter options call, so their spelling is part
// of the wire contract: track_definition is sent as "trackDefinition", in camel case, not as the
// enumerator is written.
std::string_view filter_kind_text(FilterResourceKind kind) {
    switch (kind) {
        case FilterResourceKind::event:
            return "event";
        case FilterResourceKind::session:
            return "session";
        case FilterResourceKind::track_definition:
            return "trackDefinition";
        case FilterResourceKind::lap:
            return "lap";
        case FilterResourceKind::outing:
            return "outing";
    }
    // A value that no case names is asked for as an event.
    return "event";
}

// The id is escaped, the suffix is copied as it stands, so a suffix must bring its own slash and
// already be fit for a path. An id of "a/b" with "/renew" ends in "subscriptions/a%2Fb/renew".
std::string subscription_path(std::string_view subscription_id, std::string_view suffix) {
    return "v1/live-telemetry/subscriptions/" + escape_path_segment(subscription_id) +
           std::string(suffix);
}

// The id stays unescaped here, because the send path form-encodes keys and values when it builds
// the URL; encoding it here as well would escape it twice.
QueryPairs organization_query(std::string_view organization_id) {
    return {{"organizationId", std::string(organization_id)}};
}

}  // namespace

std::expected<MeResponse, ApiError> ApiClient::me() const {
    return fetch<MeResponse>({.path = "v1/me"});
}

std::expected<Page<LiveDevice>, ApiError> ApiClient::list_live_devices(
    std::string_view organization_id) const {
    return fetch<Page<LiveDevice>>(
        {.path = "v1/live-devices", .query = organization_query(organization_id)});
}

std::expected<ResourceFilterOptions, ApiError> ApiClient::resource_filter_options(
    FilterResourceKind kind, std::string_view organization_id) const {
    return fetch<ResourceFilterOptions>(
        {.path = "v1/resource-filter-options/" + std::string(filter_kind_text(kind)),
         .query = organization_query(organization_id)});
}

std::expected<Page<UploadOption>, ApiError> ApiClient::upload_options(
    ResourceQuery query, std::string_view selection) const {
    QueryPairs pairs = ResourceQuery::to_query_pairs(std::move(query));
    // Added after the pairs of the query, so it comes last in the URL. An empty selection is still
    // sent, as "selection=".
    pairs.emplace_back("selection", std::string(selection));
    return fetch<Page<UploadOption>>({.path = "v1/upload-options", .query = std::move(pairs)});
}

std::expected<TelemetrySubscription, ApiError> ApiClient::create_telemetry_subscription(
    const CreateTelemetrySubscription& request, std::optional<std::string> idempotency_key) const {
    // The key goes out unchanged with each attempt. Without one, a failed create comes back to the
    // caller after the first attempt.
    return fetch<TelemetrySubscription>(
        {.method = HttpMethod::post,
         .path = "v1/live-telemetry/subscriptions",
         .body = kelvanor::application::Record<CreateTelemetrySubscription>::write(request),
         .idempotency_key = std::move(idempotency_key)});
}

std::expected<CompleteTelemetrySubscription, ApiError> ApiClient::complete_telemetry_subscription(
    std::string_view subscription_id) const {
    // This call and the renewal carry no key, so each is sent once: a reply lost on the way is
    // reported as a failure even if the server has already acted.
    return fetch<CompleteTelemetrySubscription>(
        {.method = HttpMethod::post, .path = subscription_path(subscription_id, "/complete")});
}

std::expected<RenewTelemetrySubscription, ApiError> ApiClient::renew_telemetry_subscription(
    std::string_view subscription_id) const {
    return fetch<RenewTelemetrySubscription>(
        {.method = HttpMethod::post, .path = subscription_path(subscription_id, "/renew")});
}

std::expected<void, ApiError> ApiClient::delete_telemetry_subscription(
    std::string_view subscription_id) const {
    // The empty suffix addresses the subscription itself.
    return send_no_content(HttpMethod::del, subscription_path(subscription_id, ""), std::nullopt,
                           std::nullopt);
}

std::expected<void, ApiError> ApiClient::connection() const {
    return send_no_content(HttpMethod::del, "v1/connection", std::nullopt, std::nullopt);
}

// For calls whose success has no record to decode: the body of a 2xx reply is ignored.
std::expected<void, ApiError> ApiClient::send_no_content(
    HttpMethod method, std::string path, std::optional<Json> body,
    std::optional<std::string> idempotency_key) const {
    auto reply = send_with_retry({.method = method,
                                  .path = std::move(path),
                                  .body = std::move(body),
                                  .idempotency_key = std::move(idempotency_key)});
    if (!reply) {
        return std::unexpected(std::move(reply.error()));
    }
    // The send path hands back a reply of whatever status once it stops retrying, so a refusal
    // must be told from a success here.
    if (reply->status < 200 || reply->status > 299) {
        return std::unexpected(error_from_reply(*reply));
    }
    return {};
}

}  // namespace orsolt::api
