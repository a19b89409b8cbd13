#pragma once
// The track choice an older version kept outside the workspace documents ("track_selection",
// or only a file path under "track_path"), turned into a prepared track when the workspace
// store builds its first workspace. Nothing in the program writes either key any more.

#include <filesystem>
#include <optional>

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "telemetry-lib/laps/projection.hpp"

namespace kelvanor::desk {

enum class TrackOrigin { local, orsoltCloud };

struct RestoredTrackSelection {
    std::optional<std::filesystem::path> path;
    TrackOrigin origin = TrackOrigin::local;
    telemetry::TrackHandle track;
    bool from_definition = false;
};

// Nothing when no choice is stored or it is undecodable, invalid or unreadable; no failure
// reaches the user.
std::optional<RestoredTrackSelection> restore_track_selection(const PersistentStorage& storage);

}  // namespace kelvanor::desk
