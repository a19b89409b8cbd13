#pragma once
// The file an upload of a lap or an outing sends: written by the export writers into the user's
// own upload folder as "kelvanor-cloud-upload-<uuid>.kln" (".xkln" with video) under an
// export job whose events the cloud's notification mirrors. A failed or cancelled job removes
// the file; a prepared one is the cloud runtime's to remove once uploaded.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "kelvanor-desk/files_panel/export_job.hpp"
#include "kelvanor-desk/orsolt_cloud/local_upload.hpp"

namespace kelvanor::desk {

inline constexpr const char* upload_export_cancelled_message = "The export was cancelled.";
inline constexpr const char* upload_target_gone_message =
    "The selected lap is no longer available.";

// A new file name in the upload folder (upload_staging_folder.hpp), or why there is none.
std::expected<std::filesystem::path, std::string> prepared_upload_path(bool with_video);

// The name of the clipped lap: none for an outing; for a lap its outing's name without
// surrounding blanks (none when blank or gone), "Global Optimal" for the global optimal lap.
std::optional<std::string> upload_export_name(const kui::App& app, const ExportTarget& target);

// The prepared file, or the message for the user.
using UploadPrepared = std::function<void(std::expected<std::filesystem::path, std::string>)>;
void prepare_upload_file(kui::App& app, ExportTarget target, bool with_video,
                         kui::Entity<ExportJob> job, UploadPrepared done);

// The loaded outing or lap as the cloud uploads it: named by the outing's name or the lap's label,
// exported with its video when it has one, its export's progress reported as it is written.
LocalUploadSubject local_upload_subject(const kui::App& app, ExportTarget target);

}  // namespace kelvanor::desk
