/*
 * Runs whole exports with ffmpeg and ffprobe on a generated video whose frames carry their own
 * numbers, so the output shows which frames were kept. A recorder collects the events, and the
 * folder listing afterwards shows whether partial files remain. Shell scripts stand in for one of
 * the tools where a test needs to count its calls, change files between two steps or write to
 * standard error. Some tests change TMPDIR or standard error for the whole process and restore
 * them afterwards.
 */
#include "kelvanor-media/video_export.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "kelvanor-media/media_log.hpp"
#include "support/test_videos.hpp"

namespace kelvanor::media {
namespace {

using testing::CounterVideo;
using testing::TempFolder;

struct Recorder {
    std::vector<VideoExportEvent> events;
    // The callback holds a pointer to this recorder, so the recorder must outlive the export and
    // must not be moved meanwhile.
    ExportProgressCallback callback() {
        return [this](const VideoExportEvent& event) { events.push_back(event); };
    }
    std::vector<std::string> statuses() const {
        std::vector<std::string> texts;
        for (const auto& event : events) {
            if (const auto* status = std::get_if<ExportStatus>(&event)) {
                texts.push_back(status->text);
            }
        }
        return texts;
    }
    bool has(const VideoExportEvent& wanted) const {
        return std::find(events.begin(), events.end(), wanted) != events.end();
    }
};

bool never() {
    return false;
}

// The folder holds nothing but these names (no partial or temporary files).
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class VideoExport : public ::testing::Test {
  protected:
    // The video runs at 25 frames a second, 200 in 8 seconds, so the frame shown at t seconds is
    // number 25 * t.
    void SetUp() override {
        video_.seconds = 8;
        source_ = testing::make_counter_video(folder_.path(), "outing.mp4", video_);
    }
    TempFolder folder_;
    CounterVideo video_;
    std::filesystem::path source_;
    MediaTools tools_ = locate_media_tools();
};

TEST_F(VideoExport, JoinsRangesIntoOneVideoWithTheirFrames) {
    const auto output = folder_.path() / "lap.mp4";
    const std::vector<VideoSegment> segments{{source_, 1.0, 3.0}, {source_, 5.0, 6.0}};
    Recorder recorder;
    ASSERT_TRUE(run_video_export(tools_, segments, output, "mp4", recorder.callback(), never));

    const auto duration = probe_duration(tools_, output);
    ASSERT_TRUE(duration);
    EXPECT_NEAR(*duration, 3.0, 0.1);
    // At 25 frames a second, 1 to 3 s holds frames 25 to 74 and 5 to 6 s frames 125 to 149, which
    // is 50 + 25 = 75.
    const auto frames = testing::frame_numbers_of(output, video_.width, video_.height);
    // Each range keeps its own frames, in order, to within one frame at its cuts
    // (the constant-rate re-encode may repeat the first frame of a cut).
    ASSERT_NEAR(static_cast<double>(frames.size()), 75.0, 1.0);
    EXPECT_NEAR(frames.front(), 25, 1);
    EXPECT_NEAR(frames.back(), 149, 1);
    // No frame between 75 and 124 was asked for, so 100 separates the ranges even when a cut is
    // off by one.
    const auto second = std::find_if(frames.begin(), frames.end(), [](int f) { return f >= 100; });
    ASSERT_NE(second, frames.end());
    EXPECT_NEAR(second - frames.begin(), 50, 1);
    EXPECT_NEAR(*(second - 1), 74, 1);
    EXPECT_NEAR(*second, 125, 1);
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));

    const auto statuses = recorder.statuses();
    EXPECT_EQ(statuses.front(), "Extracting 1/2");
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Concatenating"), statuses.end());
    EXPECT_TRUE(recorder.has(ExportProgress{500}));
    EXPECT_EQ(names_in(folder_.path()), (std::vector<std::string>{"lap.mp4", "outing.mp4"}));
}

TEST_F(VideoExport, AWholeFileIsCopiedAndASinglePartOnlyRemuxed) {
    const auto output = folder_.path() / "whole.mp4";
    // A start of 0.03 s is within the 0.05 s that still counts as the beginning, and the missing
    // 0.03 s of length is within the tolerance too. The copy therefore keeps frame 0 and all 200
    // frames.
    const std::vector<VideoSegment> segments{{source_, 0.03, video_.seconds}};
    Recorder recorder;
    ASSERT_TRUE(run_video_export(tools_, segments, output, "mp4", recorder.callback(), never));
    const auto statuses = recorder.statuses();
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses.front(), "Copying 1/1");
    // The second status being the finalizing one shows that neither an extraction nor a join came
    // between.
    EXPECT_EQ(statuses[1], "Finalizing output");
    EXPECT_TRUE(recorder.has(ExportProgress{900}));
    const auto frames = testing::frame_numbers_of(output, video_.width, video_.height);
    ASSERT_EQ(frames.size(), 200u);
    EXPECT_EQ(frames.front(), 0);
    EXPECT_EQ(frames.back(), 199);
}

TEST_F(VideoExport, ACancelledExportLeavesNoFileAndKeepsAnEarlierOne) {
    const auto output = folder_.path() / "lap.mp4";
    std::ofstream(output) << "an earlier export";
    const std::vector<VideoSegment> segments{{source_, 1.0, 3.0}, {source_, 5.0, 6.0}};
    // Each round cancels after a different number of progress events, which ends the export at
    // different points.
    for (int cancel_after : {1, 3, 6}) {
        Recorder recorder;
        int asked = 0;
        // The check reads the recorder that the callback fills, so it turns true in the middle of
        // the export. Should too few progress events arrive, it turns true after 10,000 questions
        // instead.
        const auto cancel_after_some_progress = [&] {
            return std::count_if(recorder.events.begin(), recorder.events.end(),
                                 [](auto& e) {
                                     return std::holds_alternative<ExportProgress>(e);
                                 }) >= cancel_after ||
                   ++asked > 10'000;
        };
        EXPECT_FALSE(run_video_export(tools_, segments, output, "mp4", recorder.callback(),
                                      cancel_after_some_progress));
        ASSERT_FALSE(recorder.events.empty());
        EXPECT_EQ(recorder.events.back(), VideoExportEvent(ExportCancelled{}));
        EXPECT_EQ(names_in(folder_.path()), (std::vector<std::string>{"lap.mp4", "outing.mp4"}));
        std::ifstream kept(output);
        std::string text;
        std::getline(kept, text);
        EXPECT_EQ(text, "an earlier export");
    }
}

TEST_F(VideoExport, FailuresGiveTheirMessagesAndNoFile) {
    const auto output = folder_.path() / "lap.mp4";
    struct Case {
        MediaTools tools;
        std::vector<VideoSegment> segments;
        std::string message;
    };
    const MediaTools no_ffmpeg{"no-such-ffmpeg", tools_.ffprobe};
    // The first case needs ffmpeg to extract a range. The second covers the whole file, which is
    // copied without ffmpeg, so the missing program shows only when finalizing. The third, 0.0005
    // s long, is below the 0.001 s limit and is dropped, leaving the join an empty list. The
    // fourth gets as far as running ffmpeg, which cannot open the source.
    for (const auto& [tools, segments, message] :
         {Case{no_ffmpeg, {{source_, 1.0, 2.0}}, "ffmpeg not found"},
          Case{no_ffmpeg,
               {{source_, 0.0, video_.seconds}},
               "Could not start FFmpeg while finalizing the export: No such file or directory"},
          Case{tools_,
               {{source_, 1.0, 1.0005}},
               "FFmpeg could not combine the exported video segments."},
          Case{tools_,
               {{folder_.path() / "missing.mp4", 1.0, 2.0}},
               "FFmpeg could not extract one of the selected video segments."}}) {
        Recorder recorder;
        EXPECT_FALSE(run_video_export(tools, segments, output, "mp4", recorder.callback(), never));
        ASSERT_FALSE(recorder.events.empty());
        EXPECT_EQ(recorder.events.back(), VideoExportEvent(ExportFailed{message}));
        EXPECT_EQ(names_in(folder_.path()), (std::vector<std::string>{"outing.mp4"}));
    }
}

// An export that fails where a file already lies keeps that file as it was: the new video is
// written under another name and only takes the place of the old one once it is whole.
TEST_F(VideoExport, AFailedExportKeepsTheFileItWouldHaveReplaced) {
    const auto output = folder_.path() / "lap.mp4";
    std::ofstream(output) << "an earlier export";
    Recorder recorder;
    EXPECT_FALSE(run_video_export(tools_, {{{folder_.path() / "missing.mp4", 1.0, 2.0}}}, output,
                                  "mp4", recorder.callback(), never));
    ASSERT_TRUE(std::holds_alternative<ExportFailed>(recorder.events.back()));
    EXPECT_EQ(names_in(folder_.path()), (std::vector<std::string>{"lap.mp4", "outing.mp4"}));
    std::ifstream kept(output);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "an earlier export");
}

// The parts are staged in a folder made for this export, closed to other users, and gone after;
// a folder of the same kind that is already there (whoever made it) is left alone.
TEST_F(VideoExport, PartsAreStagedInAFreshPrivateFolder) {
    TempFolder temporary;
    const auto placed = temporary.path() / "telemetry_export_placed";
    std::filesystem::create_directory(placed);
    std::filesystem::permissions(placed, std::filesystem::perms::all);
    // The pointer from getenv may be invalid after setenv, so the value is copied first; saved is
    // later used only to tell an unset variable from an empty one.
    const char* saved = std::getenv("TMPDIR");
    const std::string previous = saved ? saved : "";
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    std::vector<std::pair<std::string, std::filesystem::perms>> staged;
    Recorder recorder;
    // The staging folder exists only while the export runs, so it is inspected at each event.
    // symlink_status does not follow links, so a link put in the folder's place would show its own
    // permissions.
    const auto watch = [&](const VideoExportEvent& event) {
        recorder.events.push_back(event);
        for (const auto& entry : std::filesystem::directory_iterator(temporary.path()))
            if (entry.path() != placed)
                staged.emplace_back(entry.path().filename().string(),
                                    entry.symlink_status().permissions());
    };
    const bool exported = run_video_export(tools_, {{{source_, 1.0, 2.0}, {source_, 4.0, 5.0}}},
                                           folder_.path() / "lap.mp4", "mp4", watch, never);
    // Restored before the first ASSERT, which returns from the test at once when it fails and
    // would leave the changed variable to later tests.
    if (saved)
        ::setenv("TMPDIR", previous.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_TRUE(exported);
    // Without this, a watch that saw nothing would let the loop below pass unnoticed.
    ASSERT_FALSE(staged.empty());
    for (const auto& [name, permissions] : staged) {
        EXPECT_TRUE(name.starts_with("telemetry_export_")) << name;
        EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_all)
            << name;
    }
    EXPECT_EQ(names_in(temporary.path()), (std::vector<std::string>{"telemetry_export_placed"}));
    EXPECT_TRUE(std::filesystem::is_empty(placed));
}

// An ffprobe that answers as the real one does and, once it has probed a file's duration, runs
// `then` in the shell: it can count the probes or change what the export finds after them.
MediaTools probe_then(const MediaTools& tools, const std::filesystem::path& folder,
                      const std::string& then) {
    const auto script = folder / "ffprobe";
    // The script keeps the real answer and exit code before it runs the extra command, then hands
    // both on, so the export sees an ordinary probe even if the file has since been removed. Only
    // calls with format=duration among their arguments run the command; others pass straight
    // through.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "answer=$('" << tools.ffprobe.string() << "' \"$@\")\n"
                          << "status=$?\n"
                          << "case \"$*\" in *format=duration*) " << then << " ;; esac\n"
                          << "printf '%s\\n' \"$answer\"\n"
                          << "exit $status\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return {tools.ffmpeg, script};
}

// The export's log records while it lives.
class ExportLog {
  public:
    ExportLog() : logger_(media_logger(export_log_target)) { logger_->sinks().push_back(ring_); }
    ~ExportLog() { std::erase(logger_->sinks(), ring_); }
    // A copy would share the sink, and its destructor would detach it while the original is still
    // in use.
    ExportLog(const ExportLog&) = delete;
    ExportLog& operator=(const ExportLog&) = delete;
    std::vector<std::string> lines() const { return ring_->last_formatted(); }

  private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> ring_ =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
};

// A source named twice, once with a doubled separator, is one file: its duration is probed once.
TEST_F(VideoExport, EachSourceFileIsProbedOnceHoweverItsNameIsWritten) {
    TempFolder tools;
    const auto probes = tools.path() / "probes";
    // Each duration probe appends one empty line, so the number of lines is the number of probes.
    const MediaTools counting =
        probe_then(tools_, tools.path(), "echo >> '" + probes.string() + "'");
    const auto doubled = std::filesystem::path(folder_.path().string() + "//outing.mp4");
    const std::vector<VideoSegment> segments{{source_, 0.0, video_.seconds},
                                             {doubled, 0.0, video_.seconds}};
    Recorder recorder;
    ASSERT_TRUE(run_video_export(counting, segments, folder_.path() / "twice.mp4", "mp4",
                                 recorder.callback(), never));
    EXPECT_EQ(recorder.statuses().at(1), "Copying 2/2") << "both are copied whole";
    std::ifstream lines(probes);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        ++count;
    EXPECT_EQ(count, 1U);
}

// A whole file that cannot be copied is extracted instead, and the log says what the system said
// of the step that failed.
TEST_F(VideoExport, ACopyThatFailsLogsTheSystemsReason) {
    TempFolder tools;
    TempFolder temporary;
    const auto doomed = tools.path() / "doomed.mp4";
    std::filesystem::copy_file(source_, doomed);
    struct Case {
        std::string then;
        std::string reason;
    };
    // The star stands outside the quotes so that the shell expands it, while the folder name is
    // protected from it.
    const std::string staged = "'" + temporary.path().string() + "'/telemetry_export_*";
    const char* saved = std::getenv("TMPDIR");
    const std::string previous = saved ? saved : "";
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    // Both commands strike after the duration probe and before the copy. The first removes the
    // source, so opening it for reading fails; the second puts a folder where part_000.mp4
    // belongs, so opening the part for writing fails.
    for (const auto& [then, reason] :
         {Case{"rm '" + doomed.string() + "'", "No such file or directory"},
          Case{"for f in " + staged + "; do mkdir \"$f/part_000.mp4\"; done", "Is a directory"}}) {
        if (!std::filesystem::exists(doomed))
            std::filesystem::copy_file(source_, doomed);
        // A new log for each case starts empty, so the count of 1 cannot include the previous
        // case's record.
        const ExportLog log;
        Recorder recorder;
        (void)run_video_export(probe_then(tools_, tools.path(), then),
                               {{{doomed, 0.0, video_.seconds}}}, folder_.path() / "lap.mp4", "mp4",
                               recorder.callback(), never);
        std::size_t said = 0;
        for (const std::string& line : log.lines())
            said += line.find("failed to copy segment \"" + doomed.string() + "\": " + reason) !=
                    std::string::npos;
        EXPECT_EQ(said, 1U) << reason;
    }
    if (saved)
        ::setenv("TMPDIR", previous.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// What the join writes to its standard error reaches ours; what the other runs write does not.
TEST_F(VideoExport, OnlyTheJoinsStandardErrorReachesTheProgramsOwn) {
    TempFolder tools;
    const auto script = tools.path() / "ffmpeg";
    // Only the join has concat among its arguments, both as the -f value and in the list's name.
    // exec then replaces the shell with the real ffmpeg, so its output and exit code reach the
    // export unchanged.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "case \"$*\" in *concat*) echo 'the join says' >&2 ;;"
                          << " *) echo 'another run says' >&2 ;; esac\n"
                          << "exec '" << tools_.ffmpeg.string() << "' \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const auto said = tools.path() / "said";
    const int into = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(into, 0);
    // A child inherits descriptor 2, so the redirection works on the descriptor and not on a C++
    // stream. The duplicate keeps the old target so that it can be put back.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(into, STDERR_FILENO);
    ::close(into);
    Recorder recorder;
    const bool exported = run_video_export(
        MediaTools{script, tools_.ffprobe}, {{{source_, 1.0, 2.0}, {source_, 4.0, 5.0}}},
        folder_.path() / "lap.mp4", "mp4", recorder.callback(), never);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ASSERT_TRUE(exported);
    std::ifstream read(said);
    const std::string text{std::istreambuf_iterator<char>(read), {}};
    EXPECT_NE(text.find("the join says"), std::string::npos) << text;
    EXPECT_EQ(text.find("another run says"), std::string::npos) << text;
}

TEST(VideoExportCommands, QuotesInPartPathsAreEscapedForTheConcatList) {
    // The C++ literals hold one backslash where two are written: the input is /tmp/it's\here, and
    // that backslash comes through unchanged.
    EXPECT_EQ(concat_list_line("/tmp/it's\\here/part_000.mp4"),
              "file '/tmp/it'\\''s\\here/part_000.mp4'\n");
    // Only output and output_format are read from the context, so the callbacks can stay empty.
    ExportContext context{
        MediaTools{"ffmpeg", "ffprobe"}, "/out/lap.mp4", std::nullopt, "/tmp", {}, {}};
    const auto join =
        build_concat_command(context.tools, "/tmp/concat.txt", 60, 60, context, false);
    EXPECT_EQ(join.arguments.back(), "/out/lap.mp4");
    EXPECT_EQ(join.arguments[join.arguments.size() - 2], "pipe:1");  // no "-f" pair
}

}  // namespace
}  // namespace kelvanor::media
