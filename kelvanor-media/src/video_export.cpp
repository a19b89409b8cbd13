/*
 * Turns a list of time ranges into one video file by running ffmpeg in stages. Each range becomes
 * a numbered part in a private temporary folder, by a byte copy of the whole source or by an
 * extraction that re-encodes; a single part is then remuxed, and otherwise the parts are joined.
 * The parts take the first 500 of 1000 progress points. An empty outcome means success, while a
 * filled one ends the stages and is sent as the last event. ffmpeg writes under a temporary name,
 * renamed to the destination only after the last stage succeeded.
 */
#include "kelvanor-media/video_export.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <expected>
#include <fstream>
#include <limits>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "child_program.hpp"
#include "kelvanor-media/media_log.hpp"
#include "kelvanor-media/path_elements.hpp"

namespace kelvanor::media {

namespace {

spdlog::logger& log() {
    static auto logger = media_logger(export_log_target);
    return *logger;
}

// A progress figure: negative or not-a-number gives 0.
std::uint64_t floor_u64(double value) {
    if (!(value > 0)) {
        return 0;
    }
    // 2^64 is about 1.8447e19, and converting a double at or above it to a 64-bit integer is
    // undefined, so the cut is made a little below that.
    if (value >= 1.8e19) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(std::floor(value));
}

std::string no_decimals(double value) {
    return fmt::format("{:.0f}", std::round(value));
}

std::string part_file_name(std::size_t index) {
    return fmt::format("part_{:03}.mp4", index);
}

// A folder of this export alone: made here, owned by the user and closed to others. A name that
// is already taken (by an earlier export, or placed there by someone else) is never used; a new
// name is tried instead.
std::expected<std::filesystem::path, std::string> private_temp_dir() {
    constexpr int attempts = 8;
    int error = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const auto nanoseconds = std::max<std::int64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), 0);
        std::error_code no_folder;
        const auto root = std::filesystem::temp_directory_path(no_folder);
        if (no_folder)
            return std::unexpected(no_folder.message());
        auto folder = root / fmt::format("telemetry_export_{}_{:x}", ::getpid(), nanoseconds);
        // mkdir creates the folder and sets its mode in one step, and it fails with EEXIST on any
        // existing name, a symbolic link included. Checking first and creating afterwards would
        // leave a gap in which the name could be taken.
        if (::mkdir(folder.c_str(), 0700) == 0)
            return folder;
        error = errno;
        // Other errors, such as a missing parent folder, would come back the same under a new
        // name. After eight taken names the caller gets the EEXIST message.
        if (error != EEXIST)
            break;
    }
    return std::unexpected(std::error_code(error, std::generic_category()).message());
}

// The name ffmpeg writes to: hidden beside the destination, with its
// extension so the container can be told from the name.
std::filesystem::path partial_output_path(const std::filesystem::path& output) {
    // For lap.mp4 the name is .lap.partial-, the process id, a dash, the clock reading in
    // hexadecimal and .mp4. Keeping it in the destination's folder keeps it on the same file
    // system, which the final rename needs to replace an earlier file in one step.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    auto name = fmt::format(".{}.partial-{}-{:x}{}", output.stem().string(), ::getpid(), now,
                            output.extension().string());
    return output.parent_path() / name;
}

// Reads the `-progress` lines into the current encoded time.
void update_current_time(std::string_view line, double& current, bool with_time_field) {
    // Despite its name, ffmpeg gives out_time_ms in microseconds, so 1500000 becomes 1.5 seconds.
    if (line.starts_with("out_time_ms=")) {
        auto rest = line.substr(12);
        if (!rest.empty() && rest.front() == '+') {
            rest.remove_prefix(1);
        }
        std::uint64_t microseconds = 0;
        const auto [end, error] =
            std::from_chars(rest.data(), rest.data() + rest.size(), microseconds);
        // The number must fill the whole field. Text such as N/A, or a negative time, which an
        // unsigned parse rejects, leaves the previous time in place.
        if (!rest.empty() && error == std::errc() && end == rest.data() + rest.size()) {
            current = static_cast<double>(microseconds) / 1'000'000.0;
        }
    } else if (line.starts_with("out_time=")) {
        if (auto time = parse_clock_time(line.substr(9))) {
            current = *time;
        }
    } else if (with_time_field) {
        if (const auto at = line.find("time="); at != std::string_view::npos) {
            auto rest = line.substr(at + 5);
            rest = rest.substr(0, rest.find(' '));
            if (auto time = parse_clock_time(rest)) {
                current = *time;
            }
        }
    }
}

// The pointers refer to elements of the caller's span, so a plan must not outlive them. The total
// stays positive even when no segment is left, because the progress figures divide by it.
struct ExportPlan {
    std::vector<const VideoSegment*> segments;
    double total = 1.0;
    double frame_rate = 60.0;
    int keyframe_interval = 60;
};

ExportPlan plan_export(const ExportContext& context, std::span<const VideoSegment> segments) {
    ExportPlan plan;
    double total = 0;
    for (const auto& segment : segments) {
        // Ranges of a millisecond or less, and reversed ones, are dropped here; if none is left,
        // the plan is empty and the export later fails at the join.
        if (segment.end - segment.start > 0.001) {
            plan.segments.push_back(&segment);
            total += segment.length();
        }
    }
    plan.total = total > 0 ? total : 1.0;
    if (!plan.segments.empty()) {
        const auto rate = probe_frame_rate(context.tools, plan.segments.front()->source);
        if (rate && *rate >= 10.0 && *rate <= 240.0) {
            plan.frame_rate = *rate;
        }
    }
    // The interval is the frame rate as a whole number, about one keyframe each second: 29.97
    // gives 30. Clamping keeps it at least 1 and within an int.
    const double rounded = std::round(plan.frame_rate);
    plan.keyframe_interval = static_cast<int>(
        std::clamp(rounded, 1.0, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
    return plan;
}

// Places the current segment within the whole export. With a total of 10, done at 4 and a length
// of 6, half of the segment gives (3 + 4) / 10 * 500 = 350.
struct SegmentStep {
    std::size_t index = 0;
    std::size_t count = 0;
    double length = 0;
    double done = 0;  // the summed length of the finished segments
};

enum class CopyResult { copied, cancelled, failed };

CopyResult copy_whole_source(const ExportContext& context, const ExportPlan& plan,
                             const VideoSegment& segment, const std::filesystem::path& part,
                             const SegmentStep& step) {
    context.progress(ExportStatus{fmt::format("Copying {}/{}", step.index + 1, step.count)});
    auto fail = [&](const std::string& error) {
        log().error("failed to copy segment \"{}\": {}", segment.source.string(), error);
        return CopyResult::failed;
    };
    // The streams keep no error of their own: the system's, cleared before each step, says why
    // that step failed.
    const auto system_error = [] {
        // A stream can fail without the system setting errno; EIO then stands in, since code 0
        // would read as success.
        return std::error_code(errno != 0 ? errno : EIO, std::generic_category()).message();
    };
    errno = 0;
    std::ifstream in(segment.source, std::ios::binary);
    if (!in) {
        return fail(system_error());
    }
    std::error_code size_error;
    auto size = std::filesystem::file_size(segment.source, size_error);
    if (size_error) {
        return fail(size_error.message());
    }
    size = std::max<std::uintmax_t>(size, 1);
    errno = 0;
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) {
        return fail(system_error());
    }
    std::vector<char> buffer(1 << 20);
    std::uintmax_t copied = 0;
    while (true) {
        if (context.is_cancelled()) {
            return CopyResult::cancelled;
        }
        errno = 0;
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = in.gcount();
        // A short last read sets the fail and end flags yet still delivers bytes, so the count is
        // tested before the flags. With no bytes, only bad() marks an error; otherwise the file
        // has ended.
        if (got <= 0) {
            if (in.bad()) {
                return fail(system_error());
            }
            break;
        }
        errno = 0;
        if (!out.write(buffer.data(), got)) {
            return fail(system_error());
        }
        copied += static_cast<std::uintmax_t>(got);
        context.progress(ExportProgress{floor_u64(
            ((static_cast<double>(copied) / static_cast<double>(size)) * step.length + step.done) /
            plan.total * 500.0)});
        if (in.eof()) {
            break;
        }
    }
    errno = 0;
    // Bytes may still sit in the stream's buffer, so a full disk can show up only now. Closing
    // explicitly lets that failure be seen, which the destructor would swallow.
    out.close();
    if (!out) {
        return fail(system_error());
    }
    return CopyResult::copied;
}

// Cuts out one range and re-encodes it with the plan's frame rate and keyframe interval, so
// extracted parts share these settings for the join. The exit code decides success, not the
// progress lines.
ExportOutcome extract_segment(const ExportContext& context, const ExportPlan& plan,
                              const VideoSegment& segment, const std::filesystem::path& part,
                              const SegmentStep& step) {
    context.progress(ExportStatus{fmt::format("Extracting {}/{}", step.index + 1, step.count)});
    std::vector<std::string> arguments{"-hide_banner", "-loglevel",
                                       "error",        "-y",
                                       "-ss",          three_decimals(segment.start),
                                       "-i",           segment.source.string(),
                                       "-t",           three_decimals(step.length)};
    append_reencode_args(arguments, plan.frame_rate, plan.keyframe_interval);
    arguments.insert(arguments.end(), {"-progress", "pipe:1", part.string()});
    auto child = start_program(context.tools.ffmpeg, arguments);
    if (!child) {
        log().error("ffmpeg error: {}", describe_spawn_error(child.error()));
        return ExportFailed{"ffmpeg not found"};
    }
    double current = 0;
    {
        LineReader reader(child->release_stdout());
        std::string line;
        while (!context.is_cancelled() && reader.next(line)) {
            const auto text = trimmed(line);
            update_current_time(text, current, false);
            if (text.starts_with("progress=")) {
                const double fraction =
                    step.length > 0 ? std::clamp(current / step.length, 0.0, 1.0) : 1.0;
                context.progress(ExportProgress{std::min<std::uint64_t>(
                    floor_u64(std::min(step.length * fraction + step.done, plan.total) /
                              plan.total * 500.0),
                    500)});
                context.progress(
                    ExportStatus{fmt::format("Extracting {}/{} ({}%)", step.index + 1, step.count,
                                             no_decimals(fraction * 100.0))});
            }
        }
    }
    // Cancellation is asked again because the loop also ends with the output. A killed child still
    // has to be waited for, or it would remain as a zombie.
    if (context.is_cancelled()) {
        child->kill();
        child->wait();
        return ExportCancelled{};
    }
    if (!exited_successfully(child->wait())) {
        return ExportFailed{"FFmpeg could not extract one of the selected video segments."};
    }
    return std::nullopt;
}

// Tries the join as a stream copy and, if that fails, as a re-encode. Each run counts its time
// from 0, so the progress figure can drop back towards 500 when the second begins.
ExportOutcome concatenate_parts(const ExportContext& context, const ExportPlan& plan,
                                const std::vector<std::filesystem::path>& parts) {
    const auto list_path = context.temp_dir / "concat.txt";
    std::string list;
    for (const auto& part : parts) {
        list += concat_list_line(part);
    }
    {
        std::ofstream file(list_path, std::ios::binary | std::ios::trunc);
        file << list;
        // Closed by hand and checked, so that a list cut short by a write error never reaches
        // ffmpeg.
        file.close();
        if (!file) {
            return ExportFailed{"Kelvanor could not prepare the exported video segments."};
        }
    }
    context.progress(ExportStatus{"Concatenating"});
    context.progress(ExportProgress{500});
    const auto status = [](double h) { return "Concatenating (" + no_decimals(h * 100.0) + "%)"; };
    auto run =
        run_ffmpeg_with_progress(context,
                                 build_concat_command(context.tools, list_path, plan.frame_rate,
                                                      plan.keyframe_interval, context, false),
                                 plan.total, 0.5, 0.5, status);
    if (run.cancelled) {
        return ExportCancelled{};
    }
    if (!run.success) {
        // A stream copy that failed in any way (its start error is dropped)
        // is tried once more as a re-encode.
        run =
            run_ffmpeg_with_progress(context,
                                     build_concat_command(context.tools, list_path, plan.frame_rate,
                                                          plan.keyframe_interval, context, true),
                                     plan.total, 0.5, 0.5, status);
        if (run.cancelled) {
            return ExportCancelled{};
        }
        if (run.start_error) {
            log().error("ffmpeg error: {}", *run.start_error_detail);
            return ExportFailed{"Could not start FFmpeg while combining video segments: " +
                                *run.start_error};
        }
        if (!run.success) {
            return ExportFailed{"FFmpeg could not combine the exported video segments."};
        }
    }
    if (context.is_cancelled()) {
        return ExportCancelled{};
    }
    return std::nullopt;
}

// Repackages the only part into the destination's container without re-encoding. The faststart
// flag moves the index to the front of the file, so playback can begin before all of it has been
// read. Half of the total time gives (0.9 + 0.1 * 0.5) * 1000 = 950.
ExportOutcome finalize_single_part(const ExportContext& context, const ExportPlan& plan,
                                   const std::filesystem::path& part) {
    context.progress(ExportStatus{"Finalizing output"});
    context.progress(ExportProgress{900});
    MediaCommand command{context.tools.ffmpeg,
                         {"-hide_banner", "-loglevel", "error", "-y", "-i", part.string(), "-c",
                          "copy", "-movflags", "+faststart", "-progress", "pipe:1"},
                         false};
    if (context.output_format) {
        command.arguments.insert(command.arguments.end(), {"-f", *context.output_format});
    }
    command.arguments.push_back(context.output.string());
    const auto run = run_ffmpeg_with_progress(context, command, plan.total, 0.9, 0.1,
                                              [](double) { return "Finalizing output"; });
    if (run.cancelled) {
        return ExportCancelled{};
    }
    if (run.start_error) {
        return ExportFailed{"Could not start FFmpeg while finalizing the export: " +
                            *run.start_error};
    }
    if (!run.success) {
        return ExportFailed{"FFmpeg could not finalize the exported video."};
    }
    return std::nullopt;
}

}  // namespace

std::string concat_list_line(const std::filesystem::path& part) {
    std::string quoted;
    for (char c : part.string()) {
        // Within single quotes the concat list takes characters literally, backslashes included,
        // so only the quote itself needs care: it closes the quoted run, adds an escaped quote and
        // opens a new run. The name it's becomes 'it'\''s'.
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return "file '" + quoted + "'\n";
}

MediaCommand build_concat_command(const MediaTools& tools, const std::filesystem::path& list_path,
                                  double frame_rate, int keyframe_interval,
                                  const ExportContext& context, bool reencode) {
    // The order matters to ffmpeg: options before -i belong to the input, those after it to the
    // output, and the output name comes last. The pair -safe 0 admits absolute paths in the list.
    MediaCommand command{tools.ffmpeg,
                         {"-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0",
                          "-i", list_path.string()},
                         // What went wrong in a join is for the user to read.
                         true};
    if (reencode) {
        append_reencode_args(command.arguments, frame_rate, keyframe_interval);
    } else {
        command.arguments.insert(command.arguments.end(), {"-c", "copy"});
    }
    command.arguments.insert(command.arguments.end(),
                             {"-movflags", "+faststart", "-progress", "pipe:1"});
    if (context.output_format) {
        command.arguments.insert(command.arguments.end(), {"-f", *context.output_format});
    }
    command.arguments.push_back(context.output.string());
    return command;
}

// Runs one command to its end and maps its time to progress from base to base + span.
// total_duration is a divisor and must be above 0. A start failure is returned, so the caller
// chooses the message.
FfmpegRun run_ffmpeg_with_progress(const ExportContext& context, const MediaCommand& command,
                                   double total_duration, double base, double span,
                                   const std::function<std::string(double)>& status_text) {
    auto child = start_program(command.program, command.arguments, command.keeps_standard_error);
    if (!child) {
        FfmpegRun run;
        run.start_error = child.error().message;
        run.start_error_detail = describe_spawn_error(child.error());
        return run;
    }
    double current = 0;
    bool cancelled = false;
    {
        LineReader reader(child->release_stdout());
        std::string line;
        while (true) {
            if (context.is_cancelled()) {
                cancelled = true;
                break;
            }
            if (!reader.next(line)) {
                break;
            }
            const auto text = trimmed(line);
            log().debug("[FFMPEG] {}", text);
            update_current_time(text, current, true);
            if (text.starts_with("progress=") || text.find("time=") != std::string_view::npos) {
                const double h = std::clamp(current / total_duration, 0.0, 1.0);
                // With base 0.5, span 0.5 and half the time done, (0.5 + 0.25) * 1000 gives 750.
                // The cap at 999 leaves 1000 unsent, as the file is not yet in place.
                context.progress(ExportProgress{std::min<std::uint64_t>(
                    floor_u64(std::clamp(base + span * h, 0.0, 1.0) * 1000.0), 999)});
                context.progress(ExportStatus{status_text(h)});
            }
        }
    }
    if (cancelled || context.is_cancelled()) {
        child->kill();
        child->wait();
        FfmpegRun run;
        run.cancelled = true;
        return run;
    }
    FfmpegRun run;
    run.success = exited_successfully(child->wait());
    return run;
}

// Builds the parts in order, then picks the last stage by their number. With no parts it still
// goes to the join, whose empty list makes ffmpeg fail.
ExportOutcome export_video_segments(const ExportContext& context,
                                    std::span<const VideoSegment> segments) {
    const ExportPlan plan = plan_export(context, segments);
    // One probe per source file, however its name's separators are written.
    std::map<std::filesystem::path, std::optional<double>> probe_cache;
    std::vector<std::filesystem::path> parts;
    SegmentStep step{.count = plan.segments.size()};
    for (std::size_t i = 0; i < plan.segments.size(); ++i) {
        if (context.is_cancelled()) {
            return ExportCancelled{};
        }
        const VideoSegment& segment = *plan.segments[i];
        const auto part = context.temp_dir / part_file_name(i);
        step.index = i;
        step.length = segment.length();

        bool whole_file = false;
        if (std::abs(segment.start) <= 0.05 && step.length > 0) {
            // A failed probe is cached as an empty value too, so a source that cannot be probed is
            // not tried again for its other segments.
            auto [entry, inserted] = probe_cache.try_emplace(path_elements(segment.source));
            if (inserted) {
                entry->second = probe_duration(context.tools, segment.source);
            }
            const auto& duration = entry->second;
            // The tolerance is 0.05 s up to a duration of 50 s and a thousandth of the duration
            // beyond, so a 200 s file may differ by 0.2 s. An unknown duration never counts as
            // whole.
            whole_file =
                duration && std::abs(*duration - step.length) <= std::max(*duration * 0.001, 0.05);
        }
        bool copied = false;
        if (whole_file) {
            switch (copy_whole_source(context, plan, segment, part, step)) {
                case CopyResult::cancelled:
                    return ExportCancelled{};
                case CopyResult::copied:
                    copied = true;
                    break;
                case CopyResult::failed:
                    break;
            }
        }
        if (copied) {
            step.done += step.length;
            context.progress(ExportProgress{std::min<std::uint64_t>(
                floor_u64(std::min(step.done, plan.total) / plan.total * 500.0), 500)});
        } else {
            if (auto outcome = extract_segment(context, plan, segment, part, step)) {
                return outcome;
            }
            step.done += step.length;
        }
        parts.push_back(part);
    }
    if (context.is_cancelled()) {
        return ExportCancelled{};
    }
    if (parts.size() == 1) {
        return finalize_single_part(context, plan, parts.front());
    }
    return concatenate_parts(context, plan, parts);
}

bool run_video_export(const MediaTools& tools, std::span<const VideoSegment> segments,
                      std::filesystem::path output, std::optional<std::string> output_format,
                      const ExportProgressCallback& progress,
                      const ExportCancelCheck& is_cancelled) {
    if (is_cancelled()) {
        progress(ExportCancelled{});
        return false;
    }
    const auto temp_dir = private_temp_dir();
    if (!temp_dir) {
        progress(ExportFailed{"Could not create the temporary export folder: " + temp_dir.error()});
        return false;
    }
    std::error_code ignored;
    const ExportContext context{
        tools,       partial_output_path(output), std::move(output_format), *temp_dir, progress,
        is_cancelled};
    ExportOutcome outcome = export_video_segments(context, segments);
    if (!outcome) {
        std::error_code renamed;
        // The rename happens only after an empty outcome, so an earlier file at the destination
        // survives failure and cancellation. If the rename itself fails, the outcome turns into a
        // failure and the cleanup below also removes the partial file.
        std::filesystem::rename(context.output, output, renamed);
        if (renamed) {
            outcome = ExportFailed{"Could not save the exported video: " + renamed.message()};
        }
    }
    if (outcome) {
        progress(*outcome);
    }
    // Cleanup errors are dropped, because the outcome has been settled and reported by now. After
    // success the partial name no longer exists, so it is removed only otherwise.
    std::filesystem::remove_all(*temp_dir, ignored);
    if (outcome) {
        std::filesystem::remove(context.output, ignored);
    }
    return !outcome;
}

}  // namespace kelvanor::media
