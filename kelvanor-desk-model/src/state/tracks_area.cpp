/*
 * Publishes the current track as one area of the application's snapshots and reads it back from
 * them. A track change stores the new generation in a shared counter and requests a publication;
 * the recipe then captures the track into a TracksPublication, whose JSON is built when first
 * asked for. Readers get that object from a snapshot through published_tracks and compare its
 * revision with the one they expect.
 */
#include "kelvanor-desk-model/state/tracks_area.hpp"

#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/tracks_json.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

ApplicationError pending() {
    return ApplicationError::retry_later(ErrorCode::busy, tracks_pending_message,
                                         tracks_retry_after_ms);
}

std::uint64_t track_generation(const kui::App& app) {
    const auto* state = app.try_global<GlobalTrack>();
    return state ? state->generation : 0;
}

// The track is captured now, while the two functions run later. Both hold the same publication, so
// the JSON and the native payload describe the same track even if the current one has changed by
// then.
PreparedPublication prepare_tracks(kui::App& app) {
    auto publication = capture_tracks_publication(app);
    return {.feature = std::string(tracks_area),
            .write =
                [publication] {
                    return std::expected<Json, std::string>(tracks_document(*publication));
                },
            .native = [publication] { return application::Payload::of(publication); }};
}

}  // namespace

const std::expected<Json, ApplicationError>& TracksPublication::snapshot_json() const {
    // Built once, by whichever caller comes first; concurrent callers wait for it and then share
    // the result. An error is kept in the same way and is not retried.
    std::call_once(built_, [this] { json_ = tracks_snapshot_json(track.get(), origin, revision); });
    return json_;
}

std::shared_ptr<const TracksPublication> capture_tracks_publication(const kui::App& app) {
    auto publication = std::make_shared<TracksPublication>();
    publication->revision = track_generation(app);
    if (const auto* state = app.try_global<GlobalTrack>(); state && state->track) {
        publication->track = state->track->track;
        publication->origin = state->from_cloud ? "cloud" : "local";
        if (state->track->source_path)
            publication->source = TrackSource{.text = state->track->source_path->string(),
                                              .flag = state->picked_from_list};
    }
    return publication;
}

// An error becomes an "unavailable" document that still carries the revision, so the write
// function in prepare_tracks reports success even for a track that cannot be described.
Json tracks_document(const TracksPublication& publication) {
    const auto& json = publication.snapshot_json();
    if (json)
        return *json;
    Json unavailable = Json::object();
    unavailable["revision"] = publication.revision;
    unavailable["status"] = "unavailable";
    unavailable["error"] = application::to_json(json.error());
    return unavailable;
}

void install_tracks_area(kui::App& app, PublicationScheduler& scheduler) {
    if (!app.has_global<TracksRevision>())
        app.set_global(TracksRevision{});
    // The counter gets its value and the recipe is registered before the first publication is
    // scheduled.
    app.global<TracksRevision>().counter->store(track_generation(app), std::memory_order_relaxed);
    scheduler.add_recipe(tracks_area, prepare_tracks);
    scheduler.schedule(tracks_area);
}

void note_track_state_change(kui::App& app) {
    const auto* revision = app.try_global<TracksRevision>();
    if (revision == nullptr)
        return;
    // Stored ahead of the request, so until the new publication is out, readers can tell that the
    // published revision is behind the counter.
    revision->counter->store(track_generation(app), std::memory_order_relaxed);
    request_area_publication(app, tracks_area);
}

std::expected<std::shared_ptr<const TracksPublication>, ApplicationError> published_tracks(
    const application::PublishedSnapshot& snapshot) {
    const auto payload = snapshot.payloads.find(tracks_area);
    if (payload == snapshot.payloads.end())
        return std::unexpected(pending());
    // A payload of another type is answered like a missing one: busy, try again later.
    auto publication = payload->second.as<TracksPublication>();
    if (!publication)
        return std::unexpected(pending());
    return publication;
}

std::expected<telemetry::TrackHandle, ApplicationError> check_expected_track_revision(
    const application::PublishedSnapshot& snapshot, std::uint64_t expected) {
    auto publication = published_tracks(snapshot);
    if (!publication)
        return std::unexpected(std::move(publication.error()));
    // Compares with the published revision, not the live one: if the snapshot holds revision 6 and
    // the caller expects 7, the result is a conflict. On a match the handle may still be null,
    // meaning no track is active.
    if ((*publication)->revision != expected)
        return std::unexpected(
            ApplicationError::revision_conflict(expected, (*publication)->revision));
    return (*publication)->track;
}

std::expected<PublishedTrackSource, ApplicationError> published_track_source(
    const application::PublishedSnapshot& snapshot) {
    auto publication = published_tracks(snapshot);
    if (!publication)
        return std::unexpected(std::move(publication.error()));
    return PublishedTrackSource{.source = (*publication)->source,
                                .from_cloud = (*publication)->origin == "cloud"};
}

}  // namespace kelvanor::desk
