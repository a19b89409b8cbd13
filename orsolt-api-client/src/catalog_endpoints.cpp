// The catalog calls of the cloud API client: listings of events, track
// definitions, laps and outings, single resources, a track definition's
// artifacts and download tickets. None keeps state or retries on its own:
// the send path does.

#include "orsolt-api-client/api_client.hpp"
#include "orsolt-api-client/reply_decoding.hpp"

namespace orsolt::api {
namespace {

// These are path segments, hence "track-definitions" with a hyphen where the enumerator has an
// underscore.
std::string_view collection_text(DownloadCollection collection) {
    switch (collection) {
        case DownloadCollection::outings:
            return "outings";
        case DownloadCollection::laps:
            return "laps";
        case DownloadCollection::track_definitions:
            return "track-definitions";
    }
    // A value that no case names falls back to the outings collection.
    return "outings";
}

// The prefix is copied as it stands and must end in a slash; the id alone is escaped. "v1/laps/"
// with the id "a b" gives "v1/laps/a%20b".
std::string resource_path(std::string_view prefix, std::string_view id) {
    return std::string(prefix) + escape_path_segment(id);
}

// Shared by the list calls, which differ in path and row type. The type given to fetch is not
// checked against the path, so the two must be changed together.
RequestDescription listing(std::string path, ResourceQuery query) {
    return RequestDescription{.path = std::move(path),
                              .query = ResourceQuery::to_query_pairs(std::move(query))};
}

}  // namespace

std::expected<ResourcePage<EventSummary>, ApiError> ApiClient::list_events(
    ResourceQuery query) const {
    return fetch<ResourcePage<EventSummary>>(listing("v1/events", std::move(query)));
}

std::expected<EventDetail, ApiError> ApiClient::get_event(std::string_view event_id) const {
    return fetch<EventDetail>({.path = resource_path("v1/events/", event_id)});
}

std::expected<ResourcePage<TrackDefinitionSummary>, ApiError> ApiClient::list_track_definitions(
    ResourceQuery query) const {
    return fetch<ResourcePage<TrackDefinitionSummary>>(
        listing("v1/track-definitions", std::move(query)));
}

std::expected<TrackDefinitionSummary, ApiError> ApiClient::get_track_definition(
    std::string_view track_definition_id) const {
    // A single track definition is decoded as the same summary type as a row of the listing, while
    // events, laps and outings have a detail type of their own.
    return fetch<TrackDefinitionSummary>(
        {.path = resource_path("v1/track-definitions/", track_definition_id)});
}

std::expected<std::vector<ArtifactSummary>, ApiError> ApiClient::list_track_definition_artifacts(
    std::string_view track_definition_id) const {
    // The reply is decoded as a record that wraps the list. The wrapper is dropped below, so the
    // caller gets a plain vector and no paging data.
    auto items = fetch<records::Items<ArtifactSummary>>(
        {.path = resource_path("v1/track-definitions/", track_definition_id) + "/artifacts"});
    if (!items) {
        return std::unexpected(std::move(items.error()));
    }
    return std::move(items->items);
}

std::expected<ResourcePage<LapSummary>, ApiError> ApiClient::list_laps(ResourceQuery query) const {
    return fetch<ResourcePage<LapSummary>>(listing("v1/laps", std::move(query)));
}

std::expected<LapDetailResponse, ApiError> ApiClient::get_lap(std::string_view lap_id) const {
    return fetch<LapDetailResponse>({.path = resource_path("v1/laps/", lap_id)});
}

std::expected<ResourcePage<OutingSummary>, ApiError> ApiClient::list_outings(
    ResourceQuery query) const {
    return fetch<ResourcePage<OutingSummary>>(listing("v1/outings", std::move(query)));
}

std::expected<OutingDetail, ApiError> ApiClient::get_outing(std::string_view outing_id) const {
    return fetch<OutingDetail>({.path = resource_path("v1/outings/", outing_id)});
}

std::expected<DownloadTicket, ApiError> ApiClient::create_download_ticket(
    DownloadCollection collection, std::string_view resource_id, std::string_view artifact_id,
    std::optional<std::string> idempotency_key) const {
    // Each id is escaped before the parts are joined; escaping the finished path would turn its
    // slashes into "%2F". The collection text is one of the fixed words above and needs no
    // escaping. Laps with the ids "7" and "a b" give "v1/laps/7/artifacts/a%20b/download-ticket".
    const std::string path = "v1/" + std::string(collection_text(collection)) + "/" +
                             escape_path_segment(resource_id) + "/artifacts/" +
                             escape_path_segment(artifact_id) + "/download-ticket";
    // This POST has no body, so it is sent without a content type. The key decides whether a
    // failed attempt may be repeated; without it the ticket is asked for once.
    return fetch<DownloadTicket>(
        {.method = HttpMethod::post, .path = path, .idempotency_key = std::move(idempotency_key)});
}

}  // namespace orsolt::api
