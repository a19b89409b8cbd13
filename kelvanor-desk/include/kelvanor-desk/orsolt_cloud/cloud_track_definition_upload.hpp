#pragma once
// The track definition upload job: a local track file (.ktrck) checked and described, a track
// definition import created for the team, the file uploaded into it, and, once the cloud names
// the track definition it made, the file kept as that definition's managed download, so that
// the program treats it as the local copy of the cloud resource from then on. A failure at any
// step ends the job with its text; what the cloud made before stays there.

#include "kelvanor-desk/orsolt_cloud/cloud_import_files.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvanor::desk {

inline constexpr const char* creating_track_definition_import_text =
    "Creating trackDefinition import\u2026";
inline constexpr const char* finalizing_track_upload_text = "Finalizing track upload\u2026";
inline constexpr const char* saving_track_definition_text = "Saving Track Definition";

struct TrackDefinitionUpload {
    std::filesystem::path track_file;
    std::string team_id;
    std::optional<std::string> display_name;  // else the name stored in the file
};

// Where the uploaded file is kept: the cloud environment and the managed downloads folder.
struct ManagedStore {
    std::string environment;
    std::filesystem::path folder;
};

// The managed download of the new track definition (its key scoped to the definition's team and
// the signed-in user), or why the upload failed.
std::expected<ManagedDownload, std::string> run_track_definition_upload(
    CloudSession& session, const orsolt::api::HttpClient& upload_client,
    const TrackDefinitionUpload& upload, const ManagedStore& store, const CancelFlag& cancel,
    const CloudImportSinks& sinks, const ImportUploadPace& pace = {});

// Keeps `local_file` as the managed copy of the cloud track definition `definition_id`: waits
// for the import to name it, reads it and the account, and copies the file into place through a
// hidden staging file (a file already in place is only measured). Progress runs from `start`.
std::expected<ManagedDownload, std::string> finalize_track_definition_upload(
    CloudSession& session, const std::string& import_id, const std::filesystem::path& local_file,
    const ManagedStore& store, const CancelFlag& cancel, std::uint16_t start,
    const CloudImportSinks& sinks, const CloudWaitPace& pace = {});

}  // namespace kelvanor::desk
