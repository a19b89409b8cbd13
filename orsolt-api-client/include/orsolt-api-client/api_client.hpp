#pragma once

// The client of the cloud REST API. Every call goes through one send path:
// the bearer token of the shared token slot, the idempotency key, the path
// resolved below the API base URL, and a bounded retry rule (GET and DELETE
// requests, and those with an idempotency key, are tried at most four times
// on connect failures, time-outs and the statuses 429, 502, 503 and 504).
// The client keeps nothing between calls but the token; any number of calls
// may run at once on the callers' own threads, and each may be abandoned
// through the cancel flag of the work it serves, waits between attempts
// included.

#include <expected>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"
#include "orsolt-api-client/api_error.hpp"
#include "orsolt-api-client/api_url.hpp"
#include "orsolt-api-client/cancel_flag.hpp"
#include "orsolt-api-client/http_client.hpp"
#include "orsolt-api-client/records/account.hpp"
#include "orsolt-api-client/records/cloud_job.hpp"
#include "orsolt-api-client/records/completion_replies.hpp"
#include "orsolt-api-client/records/lap_candidate.hpp"
#include "orsolt-api-client/records/live_subscription.hpp"
#include "orsolt-api-client/records/option_lists.hpp"
#include "orsolt-api-client/records/outing_detail.hpp"
#include "orsolt-api-client/records/resource_page.hpp"
#include "orsolt-api-client/records/upload_part_ticket.hpp"
#include "orsolt-api-client/records/upload_requests.hpp"
#include "orsolt-api-client/reply_decoding.hpp"
#include "orsolt-api-client/resource_query.hpp"

namespace orsolt::api {

using kelvanor::application::Json;
using kelvanor::application::records::cloud_catalog::EventDetail;
using kelvanor::application::records::cloud_catalog::EventSummary;
using kelvanor::application::records::cloud_catalog::LiveDevice;
using kelvanor::application::records::cloud_catalog::TrackDefinitionSummary;
using kelvanor::application::records::cloud_transfers::CreateLapImportRequest;
using kelvanor::application::records::cloud_transfers::CreateOutingImportRequest;
using kelvanor::application::records::cloud_transfers::CreateTrackDefinitionImportRequest;
using kelvanor::application::records::cloud_transfers::DownloadTicket;
using kelvanor::application::records::cloud_transfers::ImportSummary;
using kelvanor::application::records::cloud_transfers::UploadSession;
using records::ArtifactSummary;
using records::CompleteImportResponse;
using records::CompleteTelemetrySubscription;
using records::CompleteUploadRequest;
using records::CompleteUploadResponse;
using records::CreateTelemetrySubscription;
using records::CreateUploadSessionRequest;
using records::JobResponse;
using records::JobSummary;
using records::LapCandidate;
using records::LapDetailResponse;
using records::LapExportRequest;
using records::LapSummary;
using records::MaterializeRequest;
using records::MeResponse;
using records::OutingDetail;
using records::OutingExportRequest;
using records::OutingSummary;
using records::Page;
using records::RenewTelemetrySubscription;
using records::ResourceFilterOptions;
using records::ResourcePage;
using records::TelemetrySubscription;
using records::UploadOption;
using records::UploadPartTicket;

// The resources whose artifacts can be downloaded: "outings", "laps" and
// "track-definitions" in request paths.
enum class DownloadCollection { outings, laps, track_definitions };

// The resources whose filter options can be asked for: "event", "session",
// "trackDefinition", "lap" and "outing" in request paths.
enum class FilterResourceKind { event, session, track_definition, lap, outing };

struct RequestDescription {
    HttpMethod method = HttpMethod::get;
    std::string path{};  // relative to the base URL; leading slashes are ignored
    QueryPairs query{};
    std::optional<Json> body{};
    std::optional<std::string> idempotency_key{};
    // The flag of the work the call serves. Once it is set the call is abandoned: a request in
    // flight is dropped, a wait between attempts ends at once and no further attempt is made.
    CancelFlag cancel{};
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

    // A copy that shares this client's connections and token slot and whose every call is
    // abandoned once `cancel` is set (a request that names its own flag keeps that one).
    ApiClient abandoned_when(CancelFlag cancel) const {
        ApiClient copy = *this;
        copy.cancel_ = std::move(cancel);
        return copy;
    }

    // Returns the last reply whatever its status. Fails without sending when
    // there is no token or the path does not resolve, and with the transport
    // failure "the request was abandoned" once the call's flag is set.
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

    // The account, live devices and option lists: each one request whose
    // reply is returned as read (no cursor is followed). The organization id
    // and the selection are always sent, empty ones included; the selection
    // comes after the query's own pairs.
    std::expected<MeResponse, ApiError> me() const;
    std::expected<Page<LiveDevice>, ApiError> list_live_devices(
        std::string_view organization_id) const;
    std::expected<ResourceFilterOptions, ApiError> resource_filter_options(
        FilterResourceKind kind, std::string_view organization_id) const;
    std::expected<Page<UploadOption>, ApiError> upload_options(ResourceQuery query,
                                                               std::string_view selection) const;

    // A live subscription: created (retried only with the caller's key, the
    // same key on every attempt), completed and renewed (sent once). The
    // subscription id is one escaped path segment.
    std::expected<TelemetrySubscription, ApiError> create_telemetry_subscription(
        const CreateTelemetrySubscription& request,
        std::optional<std::string> idempotency_key) const;
    std::expected<CompleteTelemetrySubscription, ApiError> complete_telemetry_subscription(
        std::string_view subscription_id) const;
    std::expected<RenewTelemetrySubscription, ApiError> renew_telemetry_subscription(
        std::string_view subscription_id) const;
    // DELETE through the no-content path; no reply body is read.
    std::expected<void, ApiError> delete_telemetry_subscription(
        std::string_view subscription_id) const;

    // Imports, upload sessions, jobs, lap imports and exports. Every POST but
    // the part ticket carries the caller's key and is retried with it on
    // every attempt; the part ticket is sent once. Each identifier is one
    // escaped path segment, the part number in decimal.
    std::expected<ImportSummary, ApiError> create_track_definition_import(
        const CreateTrackDefinitionImportRequest& request, std::string idempotency_key) const;
    std::expected<ImportSummary, ApiError> create_lap_import(const CreateLapImportRequest& request,
                                                             std::string idempotency_key) const;
    std::expected<ImportSummary, ApiError> create_outing_import(
        const CreateOutingImportRequest& request, std::string idempotency_key) const;
    std::expected<ImportSummary, ApiError> get_import(std::string_view import_id) const;
    std::expected<UploadSession, ApiError> create_upload_session(
        const CreateUploadSessionRequest& request, std::string idempotency_key) const;
    std::expected<UploadPartTicket, ApiError> create_upload_part_ticket(
        std::string_view session_id, std::uint32_t part_number) const;
    std::expected<CompleteUploadResponse, ApiError> complete_upload(
        std::string_view session_id, const CompleteUploadRequest& request,
        std::string idempotency_key) const;
    std::expected<CompleteImportResponse, ApiError> complete_import(
        std::string_view import_id, std::string idempotency_key) const;
    std::expected<JobSummary, ApiError> get_job(std::string_view job_id) const;
    std::expected<std::vector<LapCandidate>, ApiError> list_lap_candidates(
        std::string_view import_id) const;
    std::expected<JobResponse, ApiError> materialize_lap_import(std::string_view import_id,
                                                                const MaterializeRequest& request,
                                                                std::string idempotency_key) const;
    std::expected<JobResponse, ApiError> export_outing(std::string_view outing_id,
                                                       const OutingExportRequest& request,
                                                       std::string idempotency_key) const;
    std::expected<JobResponse, ApiError> export_lap(std::string_view lap_id,
                                                    const LapExportRequest& request,
                                                    std::string idempotency_key) const;

    // Signing out: DELETE "v1/connection" through the no-content path.
    std::expected<void, ApiError> connection() const;

    // For a reply that carries nothing to read (signing out with DELETE
    // "v1/connection", dropping a live subscription): any status from 200
    // to 299 is success and the body is never read.
    std::expected<void, ApiError> send_no_content(HttpMethod method, std::string path,
                                                  std::optional<Json> body,
                                                  std::optional<std::string> idempotency_key) const;

    const std::string& base_url() const { return base_url_; }

  private:
    // One request through the send path, its reply decoded as R.
    template <typename R>
    std::expected<R, ApiError> fetch(RequestDescription request) const {
        auto reply = send_with_retry(request);
        if (!reply) {
            return std::unexpected(std::move(reply.error()));
        }
        return decode_json_reply<R>(*reply);
    }

    ApiClient(std::string base_url, std::shared_ptr<const HttpClient> http)
        : base_url_(std::move(base_url)), http_(std::move(http)) {}

    HttpRequest build_attempt(const RequestDescription& request, const std::string& url,
                              const std::string& token,
                              const std::optional<std::string>& body) const;

    std::string base_url_;
    std::shared_ptr<const HttpClient> http_;
    std::shared_ptr<TokenSlot> token_slot_ = std::make_shared<TokenSlot>();
    CancelFlag cancel_{};
};

}  // namespace orsolt::api
