#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::media {

// Where the ffmpeg and ffprobe programs are: beside the running program when
// an installation ships them, otherwise the bare name for the search path.
struct MediaTools {
    std::filesystem::path ffmpeg;
    std::filesystem::path ffprobe;
};

std::filesystem::path locate_media_tool(std::string_view name);
MediaTools locate_media_tools();

// Runs ffprobe on the first video stream of the file; its output, or nothing
// when it cannot be started, its exit cannot be collected or it does not
// exit with 0.
std::optional<std::string> run_ffprobe(const MediaTools& tools, std::string_view entries,
                                       std::string_view print_format,
                                       const std::filesystem::path& file);

std::optional<double> probe_frame_rate(const MediaTools& tools, const std::filesystem::path& file);
std::optional<double> probe_duration(const MediaTools& tools, const std::filesystem::path& file);

// Parses the parts of the probe answers.
std::optional<double> parse_frame_rate_lines(std::string_view text);
std::optional<double> parse_decimal(std::string_view text);

// "hours:minutes:seconds" as printed by ffmpeg, in seconds.
std::optional<double> parse_clock_time(std::string_view text);

// Appends the encoder arguments every re-encoding step uses.
void append_reencode_args(std::vector<std::string>& command, double frame_rate,
                          int keyframe_interval);

// Fixed-point with exactly three decimals (12.5 is "12.500").
std::string three_decimals(double value);

}  // namespace kelvanor::media
