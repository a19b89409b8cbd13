#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-media/media_tools.hpp"

namespace kelvanor::media {

// One range of a recorded video file, in seconds from its start.
struct VideoSegment {
    std::filesystem::path source;
    double start = 0;
    double end = 0;
    double length() const { return end > start ? end - start : 0.0; }
};

// What an export reports: progress in thousandths, a status line, and at most
// one terminal event (failed or cancelled), always last.
struct ExportProgress {
    std::uint64_t value = 0;
    bool operator==(const ExportProgress&) const = default;
};
struct ExportStatus {
    std::string text;
    bool operator==(const ExportStatus&) const = default;
};
struct ExportFailed {
    std::string text;
    bool operator==(const ExportFailed&) const = default;
};
struct ExportCancelled {
    bool operator==(const ExportCancelled&) const = default;
};
using VideoExportEvent = std::variant<ExportProgress, ExportStatus, ExportFailed, ExportCancelled>;

using ExportProgressCallback = std::function<void(const VideoExportEvent&)>;
using ExportCancelCheck = std::function<bool()>;

struct ExportContext {
    MediaTools tools;
    std::filesystem::path output;  // where ffmpeg writes (a temporary name beside the destination)
    std::optional<std::string> output_format;
    std::filesystem::path temp_dir;
    ExportProgressCallback progress;
    ExportCancelCheck is_cancelled;
};

// Success, or the terminal event.
using ExportOutcome = std::optional<VideoExportEvent>;

// Runs a whole export on the calling thread. The result is written beside
// `output` under a temporary name and renamed over it only at the end, so a
// failed or cancelled export leaves no partial file and an earlier file of that
// name untouched. True on success; otherwise the terminal event was reported.
bool run_video_export(const MediaTools& tools, std::span<const VideoSegment> segments,
                      std::filesystem::path output, std::optional<std::string> output_format,
                      const ExportProgressCallback& progress,
                      const ExportCancelCheck& is_cancelled);

ExportOutcome export_video_segments(const ExportContext& context,
                                    std::span<const VideoSegment> segments);

// The program and its arguments, and whether its standard error stays on the program's own
// (else it is discarded).
struct MediaCommand {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    bool keeps_standard_error = false;
};

MediaCommand build_concat_command(const MediaTools& tools, const std::filesystem::path& list_path,
                                  double frame_rate, int keyframe_interval,
                                  const ExportContext& context, bool reencode);

// A joining or remuxing run: cancelled, or finished with a start error or
// whether the program exited with 0.
struct FfmpegRun {
    bool cancelled = false;
    std::optional<std::string> start_error;  // its text
    std::optional<std::string> start_error_detail;
    bool success = false;
};

FfmpegRun run_ffmpeg_with_progress(const ExportContext& context, const MediaCommand& command,
                                   double total_duration, double base, double span,
                                   const std::function<std::string(double)>& status_text);

// The concat list's line for one part file.
std::string concat_list_line(const std::filesystem::path& part);

}  // namespace kelvanor::media
