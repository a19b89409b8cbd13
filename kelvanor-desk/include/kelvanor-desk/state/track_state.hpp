#pragma once
// The one current track (the circuit laps and sectors are detected against), with a generation
// that grows with every change so that work started for one track can tell it was replaced,
// and whether the track preparation set it (Prepared). UI thread only.

#include <cstdint>
#include <filesystem>
#include <optional>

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
    bool picked_from_list = false;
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

}  // namespace track_state

void set_prepared_track(telemetry::TrackHandle track,
                        std::optional<std::filesystem::path> source_path, bool picked_from_list,
                        kui::App& app);

}  // namespace kelvanor::desk
