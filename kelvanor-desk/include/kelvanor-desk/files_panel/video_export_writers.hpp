#pragma once
// The exports that carry video: the clip alone as an mp4 file, or the clip with the telemetry
// embedded as an xkln file. The video is cut and joined by the external media tools on the
// background executor; what they report reaches the job on the UI thread, in order, the outcome
// last. A failed or cancelled export leaves no file at the destination and keeps one that was
// there.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/files_panel/export_job.hpp"

namespace kelvanor::desk {

inline constexpr const char* export_without_video_message = "File doesn't have video";
inline constexpr const char* writing_telemetry_status = "Writing telemetry";
// Per mille of a data-only export that the bar shows while the file is written.
inline constexpr std::uint64_t data_export_progress = 100;

// Microseconds into the exported clip for every sample of the exported telemetry (none without
// video).
using VideoTimes = std::vector<std::optional<double>>;

// Runs on the UI thread with the times when the clip was written; with nothing when the job
// failed or was cancelled (the job already says why).
using VideoWritten = std::function<void(std::optional<VideoTimes>, kui::App&)>;
void write_video_only_export(kui::App& app, const ExportTarget& target, std::filesystem::path path,
                             kui::WeakEntity<ExportJob> job, VideoWritten done);

// Runs on the UI thread with whether the file was written.
using XklnWritten = std::function<void(bool, kui::App&)>;
void write_xkln_export(kui::App& app, const ExportTarget& target, std::filesystem::path path,
                       std::optional<std::string> clip_name, kui::WeakEntity<ExportJob> job,
                       XklnWritten done);

}  // namespace kelvanor::desk
