#pragma once
// The outing upload job: a local telemetry file described, an outing import created for the
// team (with its event, session and car when chosen), the file uploaded into it, and the import
// followed until the cloud names the outing it made. A local track file given with it then
// becomes a new track definition attached to that outing, by a small import of its own. Progress
// and status go to the sinks; the job ends with the outing's id and the message the user sees, or
// with why it failed.

#include "kelvanor-desk/orsolt_cloud/cloud_import_files.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

inline constexpr const char* outing_needs_event_message =
    "Choose an event before choosing a session or car.";
inline constexpr const char* creating_outing_import_text = "Creating outing import\u2026";

// A local track file that becomes the outing's new track definition, named `name`.
struct OutingTrackFile {
    std::filesystem::path path;
    std::string name;
};

inline constexpr const char* attaching_track_text = "Attaching selected Track Definition";

struct OutingUpload {
    std::filesystem::path data_file;
    std::string team_id;
    std::optional<std::string> event_id;
    std::optional<std::string> session_id;
    std::optional<std::string> car_id;
    std::optional<std::string> display_name;
    std::optional<OutingTrackFile> track_file = std::nullopt;
    std::vector<std::filesystem::path> videos{};  // a VBO file's MP4s, uploaded with it
    std::uint16_t progress_start = 0;             // per mille: where the job's bar starts
};

struct UploadedOuting {
    std::string outing_id;
    std::string message;
};

// "Uploaded outing {} to Orsolt Cloud." with the trimmed name, or without one when it is blank.
std::string outing_uploaded_message(const std::optional<std::string>& display_name);

std::expected<UploadedOuting, std::string> run_outing_upload(
    CloudSession& session, const orsolt::api::HttpClient& upload_client, const OutingUpload& upload,
    const CancelFlag& cancel, const CloudImportSinks& sinks, const ImportUploadPace& pace = {});

}  // namespace kelvanor::desk
