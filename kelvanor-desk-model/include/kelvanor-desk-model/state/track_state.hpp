#pragma once
// The one current track (the circuit laps and sectors are detected against), with a generation
// that grows with every change so that work started for one track can tell it was replaced,
// and whether the track preparation set it (Prepared). UI thread only.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "kelvanor-application/application_error.hpp"

#include "telemetry-lib/laps/projection.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct CurrentTrack {
    telemetry::TrackHandle track{};
    std::optional<std::filesystem::path> source_path{};
};

struct GlobalTrack {
    std::optional<CurrentTrack> track{};
    std::uint64_t generation = 0;
    // Passed by the caller: true for a track picked from a list, whose folder is not remembered.
    // It is also the flag stored beside the track's source text.
    bool picked_from_list = false;
    // The track came from the cloud: it is published with the origin "cloud" and never uploaded.
    bool from_cloud = false;
};

struct Prepared {
    bool prepared = false;
    std::uint64_t generation = 0;
};

void install_track_state(kui::App& app);

namespace track_state {

// Replaces the current track (none is a track too), remembers the track file's folder unless
// the caller says not to or the track was prepared, releases the previous track in the
// background and records a workspace change.
void set_track(std::optional<CurrentTrack> track, bool picked_from_list, bool prepared,
               kui::App& app);
// True only when the current generation was set by the track preparation.
bool is_prepared(const kui::App& app);

// Where an installed track came from: its source text (a file path) and the flag stored beside
// it, and whether it came from the cloud.
struct ActiveTrackOrigin {
    std::optional<std::string> source_text{};
    bool flag = false;
    bool from_cloud = false;
};

// The commit of a track command: installs the prepared track (or none) with its origin, unless
// the track changed since the command read the track revision `expected_revision`, which is a
// revision conflict and changes nothing. Returns the new revision (the generation).
std::expected<std::uint64_t, application::ApplicationError> set_active_track(
    std::uint64_t expected_revision, telemetry::TrackHandle track, ActiveTrackOrigin origin,
    kui::App& app);
// The origin of the current track, as set_active_track takes it.
ActiveTrackOrigin active_track_origin(const kui::App& app);

}  // namespace track_state

}  // namespace kelvanor::desk
