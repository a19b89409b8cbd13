/*
 * Finds ffmpeg and ffprobe, runs ffprobe and parses its text into numbers, and builds the ffmpeg
 * arguments for re-encoding. A probe runs the tool, collects its whole output and parses it; a
 * failed start, a bad exit or unusable text all come back as an empty optional.
 */
#include "kelvanor-media/media_tools.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "child_program.hpp"
#include "kelvanor-platform/program_launch.hpp"

namespace kelvanor::media {

// A copy beside the running program wins; otherwise the bare name is returned, which start_program
// looks up on the search path.
std::filesystem::path locate_media_tool(std::string_view name) {
    const auto running = platform::running_executable_path();
    if (running && running->has_parent_path()) {
        const auto beside = running->parent_path() / platform::executable_file_name(name);
        std::error_code error;
        if (std::filesystem::is_regular_file(beside, error)) {
            return beside;
        }
    }
    return std::filesystem::path(name);
}

MediaTools locate_media_tools() {
    return MediaTools{locate_media_tool("ffmpeg"), locate_media_tool("ffprobe")};
}

std::optional<std::string> run_ffprobe(const MediaTools& tools, std::string_view entries,
                                       std::string_view print_format,
                                       const std::filesystem::path& file) {
    // Arguments go over as a list, so a file name with spaces needs no quoting.
    auto child = start_program(
        tools.ffprobe, {"-v", "error", "-select_streams", "v:0", "-show_entries",
                        std::string(entries), "-of", std::string(print_format), file.string()});
    if (!child) {
        return std::nullopt;
    }
    std::string output;
    {
        // The pipe is read to its end before the wait: a child blocked on a full pipe would never
        // exit. The block closes the descriptor when the reader goes out of scope.
        LineReader reader(child->release_stdout());
        std::string line;
        while (reader.next(line)) {
            output += line;
            output += '\n';
        }
    }
    if (!exited_successfully(child->wait())) {
        return std::nullopt;
    }
    return output;
}

// Strips a leading plus, which from_chars rejects, and demands that the whole text be consumed, so
// "12abc" fails. "inf" and "nan" do parse, so callers that need a finite number must check.
std::optional<double> parse_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Returns the first plausible rate and passes over lines that give none: "0/0" followed by
// "30000/1001" yields about 29.97.
std::optional<double> parse_frame_rate_lines(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line == "0/0" || line == "N/A") {
            continue;
        }
        std::optional<double> value;
        if (const auto slash = line.find('/'); slash != std::string_view::npos) {
            const auto numerator = parse_decimal(line.substr(0, slash));
            const auto denominator = parse_decimal(line.substr(slash + 1));
            // A denominator of zero leaves the value empty, and the search goes on with the next
            // line.
            if (numerator && denominator &&
                std::abs(*denominator) >= std::numeric_limits<double>::epsilon()) {
                value = *numerator / *denominator;
            }
        } else {
            value = parse_decimal(line);
        }
        // Both limits are exclusive, so a rate such as "90000/1" is rejected and the next line
        // gets its chance.
        if (value && std::isfinite(*value) && *value > 1.0 && *value < 300.0) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<double> probe_frame_rate(const MediaTools& tools, const std::filesystem::path& file) {
    const auto text = run_ffprobe(tools, "stream=avg_frame_rate,r_frame_rate",
                                  "default=noprint_wrappers=1:nokey=1", file);
    return text ? parse_frame_rate_lines(*text) : std::nullopt;
}

std::optional<double> probe_duration(const MediaTools& tools, const std::filesystem::path& file) {
    const auto text =
        run_ffprobe(tools, "format=duration", "default=noprint_wrappers=1:nokey=1", file);
    // Trimming is needed because run_ffprobe ends each line with a newline, which parse_decimal
    // would reject. "N/A" gives an empty result.
    return text ? parse_decimal(trimmed(*text)) : std::nullopt;
}

// Needs hours, minutes and seconds: "00:01:30.5" gives 90.5, while "1:30" is rejected for its
// missing second colon. Minutes and seconds are not limited to 59, so "0:90:0" gives 5400.
std::optional<double> parse_clock_time(std::string_view text) {
    double parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto colon = text.find(':');
        if (i < 2 && colon == std::string_view::npos) {
            return std::nullopt;
        }
        // For the last part there is normally no colon, and substr with npos then takes the rest.
        const auto piece = parse_decimal(text.substr(0, colon));
        if (!piece) {
            return std::nullopt;
        }
        parts[i] = *piece;
        text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    }
    return parts[0] * 3600.0 + parts[1] * 60.0 + parts[2];
}

std::string three_decimals(double value) {
    return fmt::format("{:.3f}", value);
}

// Appends output options, which ffmpeg applies to the next file named, so call it after the inputs
// and before the output path. Using one interval as both minimum and maximum, with scene detection
// off, keeps keyframes evenly spaced: 30 frames per second and an interval of 15 give one every
// half second. The forced expression also asks for one at each full second. The audio filter pads
// or trims so that sound starts at zero and follows its timestamps.
void append_reencode_args(std::vector<std::string>& command, double frame_rate,
                          int keyframe_interval) {
    const std::string rate = three_decimals(frame_rate);
    const std::string interval = std::to_string(keyframe_interval);
    command.insert(command.end(), {"-vsync",
                                   "cfr",
                                   "-r",
                                   rate,
                                   "-c:v",
                                   "h264",
                                   "-preset",
                                   "veryfast",
                                   "-crf",
                                   "18",
                                   "-g",
                                   interval,
                                   "-keyint_min",
                                   interval,
                                   "-sc_threshold",
                                   "0",
                                   "-force_key_frames",
                                   "expr:gte(t, n_forced*1)",
                                   "-threads",
                                   "0",
                                   "-af",
                                   "aresample=async=1:first_pts=0",
                                   "-c:a",
                                   "aac",
                                   "-b:a",
                                   "192k"});
}

}  // namespace kelvanor::media
