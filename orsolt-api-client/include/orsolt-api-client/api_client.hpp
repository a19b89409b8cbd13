#pragma once

// The client of the cloud REST API. Every call goes through one send path:
// the bearer token of the shared token slot, the idempotency key, the path
// resolved below the API base URL, and a bounded retry rule (GET and DELETE
// requests, and those with an idempotency key, are tried at most four times
// on connect failures, time-outs and the statuses 429, 502, 503 and 504).
// The client keeps nothing between calls but the token; any number of calls
// may run at once on the callers' own threads.

#include <expected>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"
#include "orsolt-api-client/api_error.hpp"
#include "orsolt-api-client/api_url.hpp"
#include "orsolt-api-client/http_client.hpp"
#include "orsolt-api-client/records/outing_detail.hpp"
#include "orsolt-api-client/records/resource_page.hpp"
#include "orsolt-api-client/resource_query.hpp"

namespace orsolt::api {

using kelvanor::application::Json;
using kelvanor::application::records::cloud_catalog::EventDetail;
using kelvanor::application::records::cloud_catalog::EventSummary;
using kelvanor::application::records::cloud_catalog::TrackDefinitionSummary;
using kelvanor::application::records::cloud_transfers::DownloadTicket;
using records::ArtifactSummary;
using records::LapDetailResponse;
using records::LapSummary;
using records::OutingDetail;
using records::OutingSummary;
using records::ResourcePage;

// The resources whose artifacts can be downloaded: "outings", "laps" and
// "track-definitions" in request paths.
enum class DownloadCollection { outings, laps, track_definitions };

struct RequestDescription {
    HttpMethod method = HttpMethod::get;
    std::string path{};  // relative to the base URL; leading slashes are ignored
    QueryPairs query{};
    std::optional<Json> body{};
    std::optional<std::string> idempotency_key{};
};

// The current access token, shared by every holder of the client.
class TokenSlot {
  public:
    void set(std::string token);
    void clear();
    std::optional<std::string> copy() const;

  private:
    mutable std::shared_mutex mutex_;
    std::optional<std::string> token_;
};

class ApiClient {
  public:
    // Parses the base URL (a slash is appended to a path that lacks one) and
    // builds the HTTP client from the settings; the token slot starts empty.
    static std::expected<ApiClient, ApiError> create(std::string_view base_url,
                                                     HttpClientSettings settings);

    void set_access_token(std::string token) const { token_slot_->set(std::move(token)); }
    void clear_access_token() const { token_slot_->clear(); }

    // Returns the last reply whatever its status. Fails without sending when
    // there is no token or the path does not resolve.
    std::expected<HttpResponse, ApiError> send_with_retry(const RequestDescription& request) const;

    // The catalog: one page of a listing exactly as received (no cursor is
    // followed), one resource by its identifier, the artifacts of a track
    // definition, and a download ticket (retried only with a key). Each
    // identifier is one escaped path segment.
    std::expected<ResourcePage<EventSummary>, ApiError> list_events(ResourceQuery query) const;
    std::expected<EventDetail, ApiError> get_event(std::string_view event_id) const;
    std::expected<ResourcePage<TrackDefinitionSummary>, ApiError> list_track_definitions(
        ResourceQuery query) const;
    std::expected<TrackDefinitionSummary, ApiError> get_track_definition(
        std::string_view track_definition_id) const;
    std::expected<std::vector<ArtifactSummary>, ApiError> list_track_definition_artifacts(
        std::string_view track_definition_id) const;
    std::expected<ResourcePage<LapSummary>, ApiError> list_laps(ResourceQuery query) const;
    std::expected<LapDetailResponse, ApiError> get_lap(std::string_view lap_id) const;
    std::expected<ResourcePage<OutingSummary>, ApiError> list_outings(ResourceQuery query) const;
    std::expected<OutingDetail, ApiError> get_outing(std::string_view outing_id) const;
    std::expected<DownloadTicket, ApiError> create_download_ticket(
        DownloadCollection collection, std::string_view resource_id, std::string_view artifact_id,
        std::optional<std::string> idempotency_key) const;

    const std::string& base_url() const { return base_url_; }

  private:
    template <typename R>
    std::expected<R, ApiError> fetch(RequestDescription request) const;

    ApiClient(std::string base_url, std::shared_ptr<const HttpClient> http)
        : base_url_(std::move(base_url)), http_(std::move(http)) {}

    HttpRequest build_attempt(const RequestDescription& request, const std::string& url,
                              const std::string& token,
                              const std::optional<std::string>& body) const;

    std::string base_url_;
    std::shared_ptr<const HttpClient> http_;
    std::shared_ptr<TokenSlot> token_slot_ = std::make_shared<TokenSlot>();
};

}  // namespace orsolt::api
