#pragma once
// The files of a created cloud import, uploaded one after another: each checked against its
// description (a file changed since is refused before any of its bytes go), sent in parts and
// verified by the cloud; then the import is completed, the caller's temporary files removed and
// the import's processing job waited for. The first failure ends it; nothing is undone.

#include "kelvanor-desk/orsolt_cloud/cloud_job_wait.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_multipart_transfer.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvanor::desk {

// Where the files' share of the progress lies, and what the last wait shows.
struct ImportUploadPlan {
    std::uint16_t upload_start = 0;
    std::uint16_t upload_end = 0;
    std::uint16_t finish_end = 0;
    std::string label;    // "Processing {}"
    bool outing = false;  // an outing's named file keeps its label in the waits
    std::vector<std::filesystem::path> temporary_files;
};

struct ImportUploadSinks {
    std::function<void(ByteProgress)> bytes;
    CloudJobProgressSink jobs;
};

// Where an import job's reports go: the transfers' progress and the job's status lines.
struct CloudImportSinks {
    ImportUploadSinks transfer;
    std::function<void(std::string)> status;
};

struct ImportUploadPace {
    PartTransferPace parts;
    CloudWaitPace waits;
};

// File k of n owns [lo + span*k/n, lo + span*(k+1)/n] of the upload share.
std::pair<std::uint16_t, std::uint16_t> import_file_slice(std::uint16_t upload_start,
                                                          std::uint16_t upload_end, std::size_t k,
                                                          std::size_t n);

inline constexpr const char* videos_need_vbo_message =
    "MP4 files are supported only with VBO data imports.";
inline constexpr const char* video_needs_mp4_message =
    "Every optional video import file must use the .mp4 extension.";

// The upload items of the videos an import takes with its data file, described one after
// another as files 1.. of `file_count` within [0, `range_end`]: videos go only with a VBO data
// file, and each must be an MP4 file.
std::expected<std::vector<UploadItem>, std::string> describe_import_videos(
    const std::filesystem::path& data_file, const std::vector<std::filesystem::path>& videos,
    std::size_t file_count, std::uint16_t range_end, const CancelFlag& cancel,
    const std::function<void(ByteProgress)>& bytes);

// The temporary files that could not be removed, or why the import did not complete.
std::expected<std::vector<std::filesystem::path>, std::string> upload_import_files(
    CloudSession& session, const orsolt::api::HttpClient& upload_client,
    const std::string& import_id, const std::vector<UploadItem>& items,
    const ImportUploadPlan& plan, const CancelFlag& cancel, const ImportUploadSinks& sinks,
    const ImportUploadPace& pace = {});

}  // namespace kelvanor::desk
