#pragma once
// The lap import job: a local telemetry file uploaded for a team against one of its track
// definitions; the cloud then detects the laps in it and offers them as candidates. The job
// waits until they are offered and hands them back. Only the candidates then picked become cloud
// laps: `import_selected_laps` sends the picks and waits for the cloud to make them. Between the
// two the import is pending, kept by the runtime until it is imported, discarded or the session
// ends.

#include "kelvanor-desk/orsolt_cloud/cloud_import_files.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_outing_upload.hpp"

#include "orsolt-api-client/records/lap_candidate.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

inline constexpr const char* creating_lap_import_text = "Creating lap import\u2026";
inline constexpr const char* preparing_detected_laps_text = "Preparing detected laps\u2026";
inline constexpr const char* importing_selected_laps_text = "Importing selected laps";
inline constexpr const char* lap_needs_track_message =
    "Choose a Track Definition before uploading laps.";
inline constexpr const char* lap_upload_gone_message =
    "The active lap upload is no longer available.";
inline constexpr const char* no_lap_selected_message = "Select at least one lap candidate.";

// The laps' file, with the videos recorded with it (a VBO file's MP4s), and the track they are
// on: a local track file, which becomes a new track definition of the team, else the team's
// definition named by its id.
struct LapImportUpload {
    std::filesystem::path data_file;
    std::string team_id;
    std::optional<std::string> track_definition_id;  // the team's definition the laps are on
    std::optional<std::string> display_name;
    std::vector<std::filesystem::path> videos{};
    std::optional<OutingTrackFile> track_file{};
    std::uint16_t progress_start = 0;  // per mille: where the job's bar starts
};

// A lap import waiting for the person's choice of laps.
struct CloudDetectedLaps {
    std::string import_id;
    std::vector<orsolt::api::records::LapCandidate> candidates;
};

// What the runtime keeps of a lap import between its upload and its selection: the key every
// selection request of it carries, made at the first one.
struct PendingLapImport {
    std::vector<std::filesystem::path> temporary_files;
    std::optional<std::string> selection_key;
};
using PendingLapImports = std::map<std::string, PendingLapImport>;

struct UploadedLaps {
    std::string message;                   // "Uploaded 3 laps to Orsolt Cloud."
    std::optional<std::string> first_lap;  // the first lap the cloud made, when it says
};

// How long the cloud may take to offer the laps, and the pause between two looks.
struct LapReadinessPace {
    std::chrono::milliseconds interval{1'000};
    std::chrono::milliseconds limit{900'000};
};

// Whether a lap import in `state` offers its laps (true), not yet (false), or never will (the
// text why): "failed" and "cancelled" say the cloud's detail when it gave one.
std::expected<bool, std::string> lap_import_readiness(std::string_view state,
                                                      std::string_view detail);

// Uploads the file, waits for the detected laps and records the import in `pending`.
std::expected<CloudDetectedLaps, std::string> run_lap_import(
    CloudSession& session, const orsolt::api::HttpClient& upload_client,
    const LapImportUpload& upload, PendingLapImports& pending, const CancelFlag& cancel,
    const CloudImportSinks& sinks, const ImportUploadPace& pace = {},
    const LapReadinessPace& readiness = {});

// Makes cloud laps of the picked candidates (by their lap index, in the order given). The
// pending import ends either way, its temporary files removed, so a choice is made only once.
std::expected<UploadedLaps, std::string> import_selected_laps(
    CloudSession& session, PendingLapImports& pending, const std::string& import_id,
    const std::vector<std::uint32_t>& lap_indices, const CancelFlag& cancel, std::uint16_t start,
    const CloudImportSinks& sinks, const CloudWaitPace& pace = {});

// Ends a pending import without laps: its entry and temporary files go.
void discard_lap_import(PendingLapImports& pending, const std::string& import_id);

}  // namespace kelvanor::desk
