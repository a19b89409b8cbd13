#pragma once
// What the track editor saves: a snapshot of the edited track taken when the save starts (the
// name and the sector names exactly as typed, each row's outline point, the very same shared
// outline, the rotation and the file sections kept from the opened file), the checks it must
// pass, the track built from it with the finish point first, and the file name suggested for it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-desk/track_editor/editor_outline.hpp"
#include "kelvanor-desk/track_editor/sector_entries.hpp"
#include "telemetry-lib/laps/projection.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::desk {

inline constexpr const char* no_start_finish_line = "Add a start/finish line before saving.";
inline constexpr const char* saved_track_name_required = "Track name is required.";
inline constexpr const char* could_not_save_track = "Could not save track: ";
inline constexpr const char* track_saved_changes_kept =
    "Track saved. Newer editor or workspace changes were kept.";
inline constexpr const char* track_file_extension = ".ktrck";

struct TrackSaveSnapshot {
    std::string name;
    std::vector<SectorSaveEntry> sectors;
    std::vector<telemetry::PreservedSection> extra_sections;
    SharedPoints points;
    double rotation_degrees = 0.0;
};

// A rotation brought into (-180, 180]; one that is not a finite number is 0.
double saved_track_rotation(double degrees);

// The trimmed name with ".ktrck" appended unless it already ends with it (exactly); none for a
// blank name.
std::optional<std::string> suggested_track_file_name(std::string_view name);

// The checks in order (rows, geometry, name), then the track: finish point at the first row, the
// outline turned to start there, one sector per row named as typed.
std::expected<telemetry::Track, std::string> build_saved_track(const TrackSaveSnapshot& snapshot);

// Builds and writes the track to `target`, replacing an existing file only once the new one is
// complete. Runs on any thread.
std::expected<telemetry::TrackHandle, std::string> validate_track_for_save(
    const TrackSaveSnapshot& snapshot, const std::filesystem::path& target);

}  // namespace kelvanor::desk
