/*
 * Opens real clips, broken files and named pipes through MediaInput::open and open_video_stream,
 * and checks the error message of each refusal. The messages matter because they tell at which
 * step an open ended. The cancel tests feed a pipe slowly from one thread and set the shared
 * cancel flag from another while the main thread is inside open().
 */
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
    // The byte 0xff cannot occur in UTF-8. The file is not created, yet the message differs from
    // that of a missing file, so the name is refused before it is looked up.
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

// The clip itself is valid and the flag is set beforehand, so the refusal can only come from the
// flag.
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
    // Without this, writing after the reader has closed the pipe would kill the test process; now
    // write() returns -1 and the loop ends.
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> stop{false};
    // A source that trickles a byte now and then, like a stalled network share.
    std::thread source([&] {
        // Opening a pipe for writing blocks until a reader opens it, so the bytes start to flow
        // once MediaInput::open has the other end.
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        const char byte = 0;
        while (!stop && ::write(fd, &byte, 1) == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(fd);
    });
    auto cancel = make_cancel_flag();
    std::thread canceller([&] {
        // By then about 15 bytes have arrived (300 / 20 ms), so the open is still waiting for
        // data.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel->store(true);
    });
    auto input = MediaInput::open(pipe, cancel);
    // Both threads are joined before the first assertion, since a failing ASSERT returns from the
    // test and destroying a joinable thread ends the program.
    stop = true;
    canceller.join();
    source.join();
    ASSERT_FALSE(input);
    EXPECT_EQ(input.error().message, "Immediate exit requested");
}

// Where the file's index ends: the offset just past its "moov" box, found among the top-level
// boxes of an MP4 that carries its index at the front.
std::size_t index_end(const std::string& bytes) {
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        // Read as unsigned, because a negative char would spread its sign over the upper bits of
        // the size.
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
        const std::size_t size = (std::size_t{byte(0)} << 24) | (std::size_t{byte(1)} << 16) |
                                 (std::size_t{byte(2)} << 8) | std::size_t{byte(3)};
        // A size below 8 cannot cover the header, and a size of 0 would keep the loop at the same
        // place for ever.
        if (size < 8)
            break;
        if (bytes.compare(at + 4, 4, "moov") == 0)
            return at + size;
        at += size;
    }
    return 0;
}

TEST(MediaInput, CancellingWhileTheStreamsAreProbedOpensNothing) {
    TempFolder folder;
    CounterVideo video;
    video.index_at_front = true;
    const auto file = testing::make_counter_video(folder.path(), "clip.mp4", video);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const std::size_t header = index_end(bytes);
    ASSERT_GT(header, 0u);
    const auto pipe = folder.path() / "slow.mp4";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> stop{false};
    // The index arrives at once, so the file opens; its pictures then trickle in a byte at a
    // time, so the probe is still reading them when the cancel comes.
    std::thread source([&] {
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        // A short write counts as a failure, as the file could not be opened without its whole
        // index.
        bool open = ::write(fd, bytes.data(), header) == static_cast<ssize_t>(header);
        for (std::size_t at = header; open && !stop && at < bytes.size(); ++at) {
            open = ::write(fd, bytes.data() + at, 1) == 1;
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
    // Differs from the message of the previous cancel test, which shows that the open itself had
    // succeeded and the cancel came during the probe.
    EXPECT_EQ(input.error().message, "Media loading cancelled");
}

TEST(MediaInput, AnAudioOnlyFileOpensButHasNoVideoStream) {
    TempFolder folder;
    const auto path = folder.path() / "tone.m4a";
    // Needs the ffmpeg program. Its input is /dev/null so that it does not read commands from the
    // terminal.
    ASSERT_EQ(testing::run_program("ffmpeg -hide_banner -loglevel error -f lavfi -i "
                                   "sine=frequency=440:duration=1 -c:a aac \"" +
                                   path.string() + "\" </dev/null"),
              0);
    // Opening the input does not ask for a video stream; open_video_stream adds that demand.
    EXPECT_TRUE(MediaInput::open(path, make_cancel_flag()));
    auto stream = open_video_stream(path, make_cancel_flag());
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().message, "No video stream found");
}

TEST(MediaInput, ATruncatedFileWithItsIndexAtTheEndIsRefused) {
    TempFolder folder;
    const auto path = testing::make_counter_video(folder.path(), "clip.mp4", CounterVideo{});
    // Half the length cuts off the index at the end, and without it the remaining data cannot be
    // read as a video.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    auto stream = open_video_stream(path, make_cancel_flag());
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().message, "Invalid data found when processing input");
}

}  // namespace
}  // namespace kelvanor::media
