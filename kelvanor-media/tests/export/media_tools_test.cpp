/*
 * Checks the parsing of frame rates and clock times, the shared re-encode arguments and the
 * ffprobe calls behind the export. The parsers run on plain text, while the probes start programs:
 * ffprobe on a generated clip, a program name that does not exist, and echo in place of ffprobe.
 */
#include "kelvanor-media/media_tools.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include "support/test_videos.hpp"

namespace kelvanor::media {
namespace {

TEST(MediaTools, ReadsTheFrameRateFromTheFirstUsableLine) {
    struct Case {
        std::string text;
        std::optional<double> rate;
    };
    // A line is passed over when its rate is unusable: 0/0 and 1/0 fall through to the next line,
    // and 600/1, though well formed, gives nothing.
    for (const auto& [text, rate] :
         {Case{"0/0\n30000/1001\n", 30000.0 / 1001.0}, Case{"N/A\r\n25\r\n", 25.0},
          Case{"600/1\n", std::nullopt}, Case{"1/0\n60/1\n", 60.0}, Case{"x/2\n", std::nullopt},
          Case{"", std::nullopt}}) {
        EXPECT_EQ(parse_frame_rate_lines(text), rate) << text;
    }
}

TEST(MediaTools, ParsesClockTimes) {
    EXPECT_EQ(parse_clock_time("00:01:02.5"), 62.5);
    // 1 * 3600 + 2 * 60 + 3 = 3723: the fourth field is ignored, whereas a time with a single
    // field is refused.
    EXPECT_EQ(parse_clock_time("1:2:3:4"), 3723.0);
    EXPECT_EQ(parse_clock_time("62.5"), std::nullopt);
    EXPECT_EQ(parse_clock_time("00:01: 2"), std::nullopt);
}

TEST(MediaTools, TheReencodeBlockIsTheSameForEveryStep) {
    std::vector<std::string> command;
    append_reencode_args(command, 30000.0 / 1001.0, 30);
    // The fixed indexes below are read only if the size is right, as ASSERT ends the test
    // otherwise.
    ASSERT_EQ(command.size(), 26u);
    EXPECT_EQ(command[3], "29.970");
    EXPECT_EQ(command[11], "30");
    EXPECT_EQ(command[17], "expr:gte(t, n_forced*1)");
    EXPECT_EQ(command[25], "192k");
}

TEST(MediaTools, ProbesTheFrameRateAndDurationOfARealVideo) {
    testing::TempFolder folder;
    testing::CounterVideo video;
    video.frame_rate = 30;
    video.seconds = 3;
    const auto path = testing::make_counter_video(folder.path(), "clip.mp4", video);
    const auto tools = locate_media_tools();
    EXPECT_EQ(probe_frame_rate(tools, path), 30.0);
    const auto duration = probe_duration(tools, path);
    ASSERT_TRUE(duration);
    EXPECT_NEAR(*duration, 3.0, 0.05);

    const auto missing = folder.path() / "missing.mp4";
    EXPECT_EQ(probe_frame_rate(tools, missing), std::nullopt);
    EXPECT_EQ(probe_duration(tools, missing), std::nullopt);
    const MediaTools absent{"no-such-ffmpeg", "no-such-ffprobe"};
    EXPECT_EQ(probe_duration(absent, path), std::nullopt);
}

TEST(MediaTools, AProbeWhoseExitCannotBeCollectedGivesNothing) {
    const MediaTools echoing{"no-such-ffmpeg", "/bin/echo"};
    // echo prints its arguments and exits with 0, which shows that the same call gives an answer
    // when the exit code can be collected.
    EXPECT_TRUE(run_ffprobe(echoing, "format=duration", "csv=p=0", "clip.mp4"));
    // With SIGCHLD ignored the kernel reaps the probe itself, so its exit code is unknown.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignore, &previous);
    const auto answer = run_ffprobe(echoing, "format=duration", "csv=p=0", "clip.mp4");
    ::sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(answer, std::nullopt);
}

TEST(MediaTools, LooksBesideTheRunningProgramThenOnTheSearchPath) {
    // No media programs ship beside the test program.
    EXPECT_EQ(locate_media_tool("ffmpeg"), std::filesystem::path("ffmpeg"));
}

}  // namespace
}  // namespace kelvanor::media
