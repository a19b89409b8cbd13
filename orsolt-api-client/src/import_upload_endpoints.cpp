// The import, upload session, job, lap import and export calls of the cloud
// API client. Each builds one request and decodes one reply; none keeps
// state or retries on its own: the send path does, and it retries these
// POSTs because each carries the caller's key, all but the part ticket.

#include <string>

#include "orsolt-api-client/api_client.hpp"
#include "orsolt-api-client/reply_decoding.hpp"

namespace orsolt::api {
namespace {

using kelvanor::application::Record;

// Only the id is escaped. Prefix and suffix go in as written, slashes included, so they must
// already be valid path text, and an id must be passed unescaped or it would be escaped twice.
std::string resource_path(std::string_view prefix, std::string_view id, std::string_view suffix) {
    return std::string(prefix) + escape_path_segment(id) + std::string(suffix);
}

// A POST whose body is the request record and which carries the key.
template <typename Body>
RequestDescription keyed_post(std::string path, const Body& body, std::string idempotency_key) {
    // Writes a record in every case, so a call without a request body cannot use this and builds
    // its description by hand, as complete_import does.
    return {.method = HttpMethod::post,
            .path = std::move(path),
            .body = Record<Body>::write(body),
            .idempotency_key = std::move(idempotency_key)};
}

}  // namespace

// The key comes from the caller and none is made up here. To repeat a call whose outcome is
// unknown, pass the same key again; a fresh key presents it as a new import.
std::expected<ImportSummary, ApiError> ApiClient::create_track_definition_import(
    const CreateTrackDefinitionImportRequest& request, std::string idempotency_key) const {
    return fetch<ImportSummary>(
        keyed_post("v1/track-definition-imports", request, std::move(idempotency_key)));
}

std::expected<ImportSummary, ApiError> ApiClient::create_lap_import(
    const CreateLapImportRequest& request, std::string idempotency_key) const {
    return fetch<ImportSummary>(keyed_post("v1/lap-imports", request, std::move(idempotency_key)));
}

std::expected<ImportSummary, ApiError> ApiClient::create_outing_import(
    const CreateOutingImportRequest& request, std::string idempotency_key) const {
    return fetch<ImportSummary>(
        keyed_post("v1/outing-imports", request, std::move(idempotency_key)));
}

std::expected<ImportSummary, ApiError> ApiClient::get_import(std::string_view import_id) const {
    // Only the path is set; the method stays at the description's default, and neither a body nor
    // a key is given.
    return fetch<ImportSummary>({.path = resource_path("v1/imports/", import_id, "")});
}

std::expected<UploadSession, ApiError> ApiClient::create_upload_session(
    const CreateUploadSessionRequest& request, std::string idempotency_key) const {
    return fetch<UploadSession>(
        keyed_post("v1/upload-sessions", request, std::move(idempotency_key)));
}

std::expected<UploadPartTicket, ApiError> ApiClient::create_upload_part_ticket(
    std::string_view session_id, std::uint32_t part_number) const {
    // The part number goes into the path as plain decimal, so part 3 ends in "/parts/3/ticket".
    // Its range is not checked here, and a number the server does not accept shows up only in its
    // reply.
    const std::string suffix = "/parts/" + std::to_string(part_number) + "/ticket";
    // Neither a body nor a key goes along, and without a key the send path does not repeat this
    // POST. A caller that still wants a ticket after a failure has to ask again itself.
    return fetch<UploadPartTicket>(
        {.method = HttpMethod::post,
         .path = resource_path("v1/upload-sessions/", session_id, suffix)});
}

std::expected<CompleteUploadResponse, ApiError> ApiClient::complete_upload(
    std::string_view session_id, const CompleteUploadRequest& request,
    std::string idempotency_key) const {
    // The session id travels in the path and the rest in the request record, so the two must
    // belong to the same upload; nothing here compares them.
    return fetch<CompleteUploadResponse>(
        keyed_post(resource_path("v1/upload-sessions/", session_id, "/complete"), request,
                   std::move(idempotency_key)));
}

std::expected<CompleteImportResponse, ApiError> ApiClient::complete_import(
    std::string_view import_id, std::string idempotency_key) const {
    // There is nothing to send besides the id and the key, so the body is left unset rather than
    // written as an empty record.
    return fetch<CompleteImportResponse>(
        {.method = HttpMethod::post,
         .path = resource_path("v1/imports/", import_id, "/complete"),
         .idempotency_key = std::move(idempotency_key)});
}

std::expected<JobSummary, ApiError> ApiClient::get_job(std::string_view job_id) const {
    return fetch<JobSummary>({.path = resource_path("v1/jobs/", job_id, "")});
}

std::expected<std::vector<LapCandidate>, ApiError> ApiClient::list_lap_candidates(
    std::string_view import_id) const {
    // The reply wraps the list in an object, which is decoded whole and then unwrapped, so callers
    // see a plain vector. An import without candidates gives an empty vector, not an error.
    auto items = fetch<records::Items<LapCandidate>>(
        {.path = resource_path("v1/lap-imports/", import_id, "/candidates")});
    if (!items) {
        // The error is moved over unchanged, because the two expected types differ in their value
        // and cannot be returned as they are.
        return std::unexpected(std::move(items.error()));
    }
    return std::move(items->items);
}

std::expected<JobResponse, ApiError> ApiClient::materialize_lap_import(
    std::string_view import_id, const MaterializeRequest& request,
    std::string idempotency_key) const {
    return fetch<JobResponse>(
        keyed_post(resource_path("v1/lap-imports/", import_id, "/materialize"), request,
                   std::move(idempotency_key)));
}

std::expected<JobResponse, ApiError> ApiClient::export_outing(std::string_view outing_id,
                                                              const OutingExportRequest& request,
                                                              std::string idempotency_key) const {
    // Differs from export_lap in the collection named in the path and in the request record; the
    // reply type and the use of the key are the same.
    return fetch<JobResponse>(keyed_post(resource_path("v1/outings/", outing_id, "/exports/xkln"),
                                         request, std::move(idempotency_key)));
}

std::expected<JobResponse, ApiError> ApiClient::export_lap(std::string_view lap_id,
                                                           const LapExportRequest& request,
                                                           std::string idempotency_key) const {
    return fetch<JobResponse>(keyed_post(resource_path("v1/laps/", lap_id, "/exports/xkln"),
                                         request, std::move(idempotency_key)));
}

}  // namespace orsolt::api
