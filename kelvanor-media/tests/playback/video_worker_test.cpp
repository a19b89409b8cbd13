#include "kelvanor-media/video_worker.hpp"

#include <cmath>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "support/media_probes.hpp"
#include "support/test_videos.hpp"

namespace kelvanor::media {
namespace {

using namespace std::chrono_literals;
using testing::CounterVideo;
using testing::TempFolder;

// A worker thread on one clip, driven the way the player drives it.
class RunningWorker {
  public:
    RunningWorker(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height)
        : cancel_(make_cancel_flag()),
          request_(std::make_shared<VideoRequest>(cancel_)),
          slot_(std::make_shared<LatestFrameSlot>()) {
        auto [ready_sender, ready] = make_notify_channel();
        auto [exit_sender, exit] = make_notify_channel();
        ready_.emplace(std::move(ready));
        exit_.emplace(std::move(exit));
        thread_ = std::thread(run_video_worker_thread,
                              VideoWorkerInputs{path, slot_, request_, std::move(ready_sender),
                                                std::move(exit_sender), width, height});
    }
    ~RunningWorker() {
        request_->cancel_and_wake();
        thread_.join();
    }

    // Asks for a position and waits until a frame within `tolerance_us` of
    // it is shown; the shown frame, or nothing after a few seconds.
    std::shared_ptr<const DeliveredFrame> show(std::int64_t position_us, std::int64_t tolerance_us,
                                               std::chrono::milliseconds patience = 5s) {
        request_->request_position(position_us);
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            auto frame = slot_->load();
            if (frame && std::abs(frame->pts_us - position_us) <= tolerance_us) {
                return frame;
            }
            if (testing::NotifyReceiverProbe::receive_for(*ready_, 50ms) == NotifyResult::closed) {
                break;
            }
        }
        return slot_->load();
    }

    // Asks for a position and waits until the worker has done all it can for it;
    // the frame shown then.
    std::shared_ptr<const DeliveredFrame> settle(std::int64_t position_us) {
        request_->request_position(position_us);
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!request_->served() && std::chrono::steady_clock::now() < deadline) {
            if (testing::NotifyReceiverProbe::receive_for(*ready_, 50ms) == NotifyResult::closed) {
                break;
            }
        }
        return slot_->load();
    }

    VideoRequest& request() { return *request_; }
    NotifyReceiver& exit() { return *exit_; }

  private:
    CancelFlag cancel_;
    std::shared_ptr<VideoRequest> request_;
    std::shared_ptr<LatestFrameSlot> slot_;
    std::optional<NotifyReceiver> ready_;
    std::optional<NotifyReceiver> exit_;
    std::thread thread_;
};

TEST(VideoWorker, ShowsTheFrameNearestEveryRequestedPosition) {
    TempFolder folder;
    const CounterVideo video;
    const auto path = testing::make_counter_video(folder.path(), "clip.mp4", video);
    const std::int64_t frame_us = 1'000'000 / video.frame_rate;
    RunningWorker worker(path, video.width, video.height);

    std::mt19937 random(66);
    std::uniform_int_distribution<std::int64_t> position(
        0, static_cast<std::int64_t>(video.seconds * 1e6) - frame_us);
    for (int i = 0; i < 50; ++i) {
        const std::int64_t wanted = position(random);
        auto frame = worker.show(wanted, frame_us / 2);
        ASSERT_NE(frame, nullptr) << wanted;
        const int shown = testing::read_frame_number(*frame->image);
        // The picture is the frame its time says, and that frame is the one
        // nearest the request (or its neighbour at a tie).
        EXPECT_EQ(shown, (frame->pts_us + frame_us / 2) / frame_us) << wanted;
        EXPECT_LE(std::abs(shown * frame_us - wanted), frame_us) << wanted;
    }
}

TEST(VideoWorker, StepsFrameByFrameForwardAndBackward) {
    TempFolder folder;
    CounterVideo video;
    video.frame_rate = 60;
    video.keyframe_interval = 60;
    video.seconds = 5;
    const auto path = testing::make_counter_video(folder.path(), "clip.mp4", video);
    const double frame_us = 1'000'000.0 / video.frame_rate;
    RunningWorker worker(path, video.width, video.height);
    for (int number : {100, 101, 102, 103, 102, 101, 100, 99, 50, 290, 0}) {
        auto frame = worker.show(std::llround(number * frame_us), std::llround(frame_us / 2));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(testing::read_frame_number(*frame->image), number);
    }
}

// Past the end the last picture shows, whether the worker seeks there or decodes forward
// into it, and a position inside the video afterwards shows its own frame again.
TEST(VideoWorker, PastTheEndShowsTheLastPicture) {
    TempFolder folder;
    const CounterVideo video;  // a keyframe every second
    const auto path = testing::make_counter_video(folder.path(), "clip.mp4", video);
    const int last = static_cast<int>(video.seconds * video.frame_rate) - 1;
    RunningWorker worker(path, video.width, video.height);
    struct Case {
        std::int64_t position_us;
        int frame;
    };
    for (const Case c : {Case{12'000'000, last}, Case{4'000'000, 100}, Case{9'990'000, last},
                         Case{10'500'000, last}, Case{60'000'000, last}, Case{9'400'000, 235},
                         Case{10'040'000, last}}) {
        auto frame = worker.settle(c.position_us);
        ASSERT_NE(frame, nullptr) << c.position_us;
        EXPECT_EQ(testing::read_frame_number(*frame->image), c.frame) << c.position_us;
    }
}

TEST(VideoWorker, ADamagedFileEndsOrShowsWhatItCanWithoutCrashing) {
    TempFolder folder;
    CounterVideo video;
    video.index_at_front = true;  // the file still opens once its end is cut off
    const auto cut = testing::make_counter_video(folder.path(), "cut.mp4", video);
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) * 6 / 10);
    const std::int64_t frame_us = 1'000'000 / video.frame_rate;
    {
        RunningWorker worker(cut, video.width, video.height);
        auto early = worker.show(1'000'000, frame_us / 2);
        ASSERT_NE(early, nullptr);
        EXPECT_EQ(testing::read_frame_number(*early->image), 25);
        // Past the cut there is nothing to decode; the worker stays responsive.
        worker.show(9'000'000, frame_us / 2);
        auto again = worker.show(2'000'000, frame_us / 2);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(testing::read_frame_number(*again->image), 50);
    }

    const auto text_file = folder.path() / "notes.mp4";
    std::ofstream(text_file) << "not a video";
    RunningWorker broken(text_file, 320, 240);
    EXPECT_EQ(testing::NotifyReceiverProbe::receive_for(broken.exit(), 5s), NotifyResult::closed);
}

// A stream the probe could size but never learnt the pixel format of (its track holds no
// pictures) is refused when the worker opens it, before anything would convert its pictures.
TEST(VideoWorker, AVideoStreamOfUnknownPixelFormatEndsTheWorker) {
    TempFolder folder;
    const auto path = folder.path() / "no-pictures.mkv";
    ASSERT_EQ(testing::run_program("ffmpeg -hide_banner -loglevel error -f lavfi -i sine=d=1 "
                                   "-f lavfi -i color=s=64x48:d=1 -map 0:a -map 1:v -c:a pcm_s16le "
                                   "-c:v mpeg4 -frames:v 0 \"" +
                                   path.string() + "\" </dev/null"),
              0);
    RunningWorker worker(path, 64, 48);
    EXPECT_EQ(testing::NotifyReceiverProbe::receive_for(worker.exit(), 5s), NotifyResult::closed);
}

TEST(VideoWorker, ARendererHoldingFourPicturesStopsDeliveriesUntilItLetsGo) {
    TempFolder folder;
    const CounterVideo video;
    const auto path = testing::make_counter_video(folder.path(), "clip.mp4", video);
    RunningWorker worker(path, video.width, video.height);
    std::vector<std::shared_ptr<const DeliveredFrame>> held;
    for (std::int64_t second = 1; second <= 4; ++second) {
        held.push_back(worker.show(second * 1'000'000, 0));
        ASSERT_NE(held.back(), nullptr);
        ASSERT_EQ(held.back()->pts_us, second * 1'000'000);
    }
    EXPECT_EQ(worker.show(5'000'000, 0, 500ms)->pts_us, 4'000'000);
    held.clear();
    EXPECT_EQ(worker.show(6'000'000, 0)->pts_us, 6'000'000);
}

TEST(VideoWorker, FramesOfAPictureSmallerThanOpenedAreRefused) {
    TempFolder folder;
    const CounterVideo video;
    const auto path = testing::make_counter_video(folder.path(), "clip.mp4", video);
    RunningWorker worker(path, video.width * 2, video.height);
    EXPECT_EQ(worker.show(0, 0, 1s), nullptr);
}

}  // namespace
}  // namespace kelvanor::media
