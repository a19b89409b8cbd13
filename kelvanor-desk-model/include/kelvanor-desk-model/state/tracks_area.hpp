#pragma once
// The active track as the assistant side sees it: the "tracks" area. Each change of the track
// state sets the area's live revision to the state's generation and asks for one publication.
// A publication shares the track itself (captured on the UI thread, never changed after) and
// writes the snapshot JSON, with the track's definition identity and its sectors, once, off the
// UI thread; a track the area cannot describe (over its limits, bad coordinates) is published
// as unavailable with the reason, which every read of that publication returns.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/publication/publication.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "telemetry-lib/laps/projection.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view tracks_area = "tracks";
inline constexpr std::size_t tracks_point_limit = 65'536;
inline constexpr std::size_t tracks_sector_limit = 64;
inline constexpr std::size_t tracks_name_limit = 1'024;
inline constexpr std::size_t track_identity_text_limit = 6'291'456;
inline constexpr std::uint64_t tracks_retry_after_ms = 250;

inline constexpr const char* tracks_limits_message =
    "Track inspection supports up to 65536 points, 64 sectors and 1024-byte names.";
inline constexpr const char* tracks_coordinates_message =
    "The track contains invalid geographic coordinates.";
inline constexpr const char* tracks_pending_message = "Track publication is pending.";
inline constexpr const char* tracks_newer_message =
    "A newer track definition is awaiting publication.";

// Where the active track came from, as the track state holds it: the file's path and whether
// the track was picked from a list.
struct TrackSource {
    std::string text;
    bool flag = false;
    friend bool operator==(const TrackSource&, const TrackSource&) = default;
};

// The area's live revision: the track state's generation as last seen on the UI thread.
struct TracksRevision {
    std::shared_ptr<std::atomic<std::uint64_t>> counter =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

class TracksPublication {
  public:
    std::optional<TrackSource> source{};
    std::string origin = "local";
    telemetry::TrackHandle track{};
    std::uint64_t revision = 0;

    // Built the first time it is asked for, from any thread, and kept.
    const std::expected<application::Json, application::ApplicationError>& snapshot_json() const;

  private:
    mutable std::once_flag built_;
    mutable std::expected<application::Json, application::ApplicationError> json_{};
};

// UI thread: the track state now.
std::shared_ptr<const TracksPublication> capture_tracks_publication(const kui::App& app);

// The published state, or its error form {revision, status "unavailable", error}.
application::Json tracks_document(const TracksPublication& publication);

// UI thread, at start: the live revision from the track state, the publication recipe and the
// first publication.
void install_tracks_area(kui::App& app, PublicationScheduler& scheduler);
// UI thread: after every change of the track state.
void note_track_state_change(kui::App& app);

// The snapshot's publication of the area, or busy "Track publication is pending.".
std::expected<std::shared_ptr<const TracksPublication>, application::ApplicationError>
published_tracks(const application::PublishedSnapshot& snapshot);

// For the program's import and track commands, against a snapshot they were prepared on.
std::expected<telemetry::TrackHandle, application::ApplicationError> check_expected_track_revision(
    const application::PublishedSnapshot& snapshot, std::uint64_t expected);
struct PublishedTrackSource {
    std::optional<TrackSource> source;
    bool from_cloud = false;
};
std::expected<PublishedTrackSource, application::ApplicationError> published_track_source(
    const application::PublishedSnapshot& snapshot);
// The active track's origin facts, under the name the track commands read them by.
inline std::expected<PublishedTrackSource, application::ApplicationError> read_active_track_origin(
    const application::PublishedSnapshot& snapshot) {
    return published_track_source(snapshot);
}

}  // namespace kelvanor::desk
