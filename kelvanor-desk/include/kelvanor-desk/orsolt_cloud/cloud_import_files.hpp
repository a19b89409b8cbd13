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

// Where an import job's bar stands at its steps, fixed from where its progress starts: the files
// are described from `start` to `described`, uploaded from `files_start` to `files_end`, and
// processed by `processed` (10, 15, 70 and 95 % of the way from the start to the end).
struct ImportMilestones {
    std::uint16_t start = 0;
    std::uint16_t described = 100;
    std::uint16_t files_start = 150;
    std::uint16_t files_end = 700;
    std::uint16_t processed = 950;
};

// A job of files uploaded as they are starts at 0; one whose file the program exported for it
// starts where the export left the bar.
inline constexpr std::uint16_t exported_upload_start_per_mille = 200;

// The milestones of a job starting at `base` (per mille, at most 1000).
ImportMilestones import_milestones(std::uint16_t base);

// File k of n owns [lo + span*k/n, lo + span*(k+1)/n] of the upload share.
std::pair<std::uint16_t, std::uint16_t> import_file_slice(std::uint16_t upload_start,
                                                          std::uint16_t upload_end, std::size_t k,
                                                          std::size_t n);

inline constexpr const char* videos_need_vbo_message =
    "MP4 files are supported only with VBO data imports.";
inline constexpr const char* video_needs_mp4_message =
    "Every optional video import file must use the .mp4 extension.";

// The descriptions of the videos an import takes with its data file, described one after
// another as files 1.. of `file_count` within [0, `range_end`]: videos go only with a VBO data
// file, and each must be an MP4 file.
std::expected<std::vector<FileDescriptor>, std::string> describe_import_videos(
    const std::filesystem::path& data_file, const std::vector<std::filesystem::path>& videos,
    std::size_t file_count, std::uint16_t range_start, std::uint16_t range_end,
    const CancelFlag& cancel, const std::function<void(ByteProgress)>& bytes);

// Appends the upload items that follow an import's own data file: the paths and their
// descriptions paired in order, as many as the shorter list has, each item completed under a
// fresh key of its own and without a display name. Paths left without a description are dropped.
void import_items_for_laps(std::vector<std::filesystem::path> paths,
                           std::vector<FileDescriptor> descriptors, std::vector<UploadItem>& items);

// The temporary files that could not be removed, or why the import did not complete.
std::expected<std::vector<std::filesystem::path>, std::string> upload_import_files(
    CloudSession& session, const orsolt::api::HttpClient& upload_client,
    const std::string& import_id, const std::vector<UploadItem>& items,
    const ImportUploadPlan& plan, const CancelFlag& cancel, const ImportUploadSinks& sinks,
    const ImportUploadPace& pace = {});

}  // namespace kelvanor::desk
