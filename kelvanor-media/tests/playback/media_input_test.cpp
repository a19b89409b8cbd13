#include "kelvanor-media/media_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_videos.hpp"

namespace kelvanor::media {
namespace {

using testing::CounterVideo;
using testing::TempFolder;

TEST(MediaInput, OpensTheBestVideoStreamOfAVideoWithSound) {
    TempFolder folder;
    const auto path = testing::make_counter_video(folder.path(), "clip.mp4", CounterVideo{});
    auto stream = open_video_stream(path, make_cancel_flag());
    ASSERT_TRUE(stream) << stream.error().message;
    EXPECT_GE(stream->stream_index, 0);
    EXPECT_GT(stream->time_base.denominator, 0);
    EXPECT_NE(stream->decoder_context, nullptr);
}

TEST(MediaInput, RefusesWhatItCannotOpenWithAMessage) {
    TempFolder folder;
    const auto text_file = folder.path() / "notes.mp4";
    std::ofstream(text_file) << "this is not a video\n";
    const auto missing = folder.path() / "missing.mp4";
    const auto bad_unicode = folder.path() / std::string("clip\xff.mp4");

    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    for (const auto& [path, message] :
         {Case{text_file, "Invalid data found when processing input"},
          Case{missing, "No such file or directory"}, Case{bad_unicode, "Invalid media path"}}) {
        auto stream = open_video_stream(path, make_cancel_flag());
        ASSERT_FALSE(stream) << path;
        EXPECT_EQ(stream.error().message, message) << path;
    }
}

TEST(MediaInput, ACancelledClipOpensNothing) {
    TempFolder folder;
    const auto path = testing::make_counter_video(folder.path(), "clip.mp4", CounterVideo{});
    auto cancel = make_cancel_flag();
    cancel->store(true);
    auto input = MediaInput::open(path, cancel);
    ASSERT_FALSE(input);
    EXPECT_EQ(input.error().message, "Media loading cancelled");
}

TEST(MediaInput, CancellingEndsAnOpenThatIsStillWaitingForData) {
    TempFolder folder;
    const auto pipe = folder.path() / "slow.mp4";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> stop{false};
    // A source that trickles a byte now and then, like a stalled network share.
    std::thread source([&] {
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        const char byte = 0;
        while (!stop && ::write(fd, &byte, 1) == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(fd);
    });
    auto cancel = make_cancel_flag();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel->store(true);
    });
    auto input = MediaInput::open(pipe, cancel);
    stop = true;
    canceller.join();
    source.join();
    ASSERT_FALSE(input);
    EXPECT_EQ(input.error().message, "Immediate exit requested");
}

TEST(MediaInput, AnAudioOnlyFileOpensButHasNoVideoStream) {
    TempFolder folder;
    const auto path = folder.path() / "tone.m4a";
    ASSERT_EQ(testing::run_program("ffmpeg -hide_banner -loglevel error -f lavfi -i "
                                   "sine=frequency=440:duration=1 -c:a aac \"" +
                                   path.string() + "\" </dev/null"),
              0);
    EXPECT_TRUE(MediaInput::open(path, make_cancel_flag()));
    auto stream = open_video_stream(path, make_cancel_flag());
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().message, "No video stream found");
}

TEST(MediaInput, ATruncatedFileWithItsIndexAtTheEndIsRefused) {
    TempFolder folder;
    const auto path = testing::make_counter_video(folder.path(), "clip.mp4", CounterVideo{});
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    auto stream = open_video_stream(path, make_cancel_flag());
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().message, "Invalid data found when processing input");
}

}  // namespace
}  // namespace kelvanor::media
