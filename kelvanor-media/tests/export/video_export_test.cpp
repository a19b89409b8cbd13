#include "kelvanor-media/video_export.hpp"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "support/test_videos.hpp"

namespace kelvanor::media {
namespace {

using testing::CounterVideo;
using testing::TempFolder;

struct Recorder {
    std::vector<VideoExportEvent> events;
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
    const auto frames = testing::frame_numbers_of(output, video_.width, video_.height);
    // Each range keeps its own frames, in order, to within one frame at its cuts
    // (the constant-rate re-encode may repeat the first frame of a cut).
    ASSERT_NEAR(static_cast<double>(frames.size()), 75.0, 1.0);
    EXPECT_NEAR(frames.front(), 25, 1);
    EXPECT_NEAR(frames.back(), 149, 1);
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
    const std::vector<VideoSegment> segments{{source_, 0.03, video_.seconds}};
    Recorder recorder;
    ASSERT_TRUE(run_video_export(tools_, segments, output, "mp4", recorder.callback(), never));
    const auto statuses = recorder.statuses();
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses.front(), "Copying 1/1");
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
    for (int cancel_after : {1, 3, 6}) {
        Recorder recorder;
        int asked = 0;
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
    const char* saved = std::getenv("TMPDIR");
    const std::string previous = saved ? saved : "";
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    std::vector<std::pair<std::string, std::filesystem::perms>> staged;
    Recorder recorder;
    const auto watch = [&](const VideoExportEvent& event) {
        recorder.events.push_back(event);
        for (const auto& entry : std::filesystem::directory_iterator(temporary.path()))
            if (entry.path() != placed)
                staged.emplace_back(entry.path().filename().string(),
                                    entry.symlink_status().permissions());
    };
    const bool exported = run_video_export(tools_, {{{source_, 1.0, 2.0}, {source_, 4.0, 5.0}}},
                                           folder_.path() / "lap.mp4", "mp4", watch, never);
    if (saved)
        ::setenv("TMPDIR", previous.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_TRUE(exported);
    ASSERT_FALSE(staged.empty());
    for (const auto& [name, permissions] : staged) {
        EXPECT_TRUE(name.starts_with("telemetry_export_")) << name;
        EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_all)
            << name;
    }
    EXPECT_EQ(names_in(temporary.path()), (std::vector<std::string>{"telemetry_export_placed"}));
    EXPECT_TRUE(std::filesystem::is_empty(placed));
}

TEST(VideoExportCommands, QuotesInPartPathsAreEscapedForTheConcatList) {
    EXPECT_EQ(concat_list_line("/tmp/it's\\here/part_000.mp4"),
              "file '/tmp/it'\\''s\\here/part_000.mp4'\n");
    ExportContext context{
        MediaTools{"ffmpeg", "ffprobe"}, "/out/lap.mp4", std::nullopt, "/tmp", {}, {}};
    const auto join =
        build_concat_command(context.tools, "/tmp/concat.txt", 60, 60, context, false);
    EXPECT_EQ(join.arguments.back(), "/out/lap.mp4");
    EXPECT_EQ(join.arguments[join.arguments.size() - 2], "pipe:1");  // no "-f" pair
}

}  // namespace
}  // namespace kelvanor::media
