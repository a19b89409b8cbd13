// Software playback of a 1080p60 clip through the video worker: how many
// frames per second it can show in order, and how long a seek to a random
// time takes until its first frame is shown.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "kelvanor-media/video_worker.hpp"
#include "support/media_probes.hpp"

namespace {

using namespace kelvanor::media;
using namespace std::chrono_literals;

constexpr int frame_rate = 60;
constexpr double seconds = 10.0;
constexpr std::int64_t frame_us = 1'000'000 / frame_rate;

// Made once per run: 10 s of a moving test pattern at 1080p60, H.264 with a
// key frame every second, the way cameras record. The path outlives the exit
// handler that removes its folder, which runs after the statics are destroyed.
const std::filesystem::path& clip() {
    static const std::filesystem::path& path = *new std::filesystem::path([] {
        const auto folder = std::filesystem::temp_directory_path() /
                            ("kelvanor-media-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const auto file = folder / "clip.mp4";
        const std::string command =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
            "testsrc2=size=1920x1080:rate=60:duration=10 -c:v libx264 -preset veryfast "
            "-pix_fmt yuv420p -g 60 \"" +
            file.string() + "\" </dev/null";
        if (std::system(command.c_str()) != 0) {
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(clip().parent_path(), ignored);
        });
        return file;
    }());
    return path;
}

class Worker {
  public:
    Worker()
        : request_(std::make_shared<VideoRequest>(make_cancel_flag())),
          slot_(std::make_shared<LatestFrameSlot>()) {
        auto [ready_sender, ready] = make_notify_channel();
        auto [exit_sender, exit] = make_notify_channel();
        ready_.emplace(std::move(ready));
        exit_.emplace(std::move(exit));
        thread_ = std::thread(run_video_worker_thread,
                              VideoWorkerInputs{clip(), slot_, request_, std::move(ready_sender),
                                                std::move(exit_sender), 1920, 1080});
    }
    ~Worker() {
        request_->cancel_and_wake();
        thread_.join();
    }
    // Asks for a position and waits until its frame is shown.
    bool show(std::int64_t position_us) {
        request_->request_position(position_us);
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto frame = slot_->load();
            if (frame && std::abs(frame->pts_us - position_us) <= frame_us / 2) {
                return true;
            }
            kelvanor::media::testing::NotifyReceiverProbe::receive_for(*ready_, 5ms);
        }
        return false;
    }

  private:
    std::shared_ptr<VideoRequest> request_;
    std::shared_ptr<LatestFrameSlot> slot_;
    std::optional<NotifyReceiver> ready_;
    std::optional<NotifyReceiver> exit_;
    std::thread thread_;
};

// Every frame of the clip in order, as fast as they can be shown.
void BM_SoftwarePlayback1080p60(benchmark::State& state) {
    clip();
    const int frames = static_cast<int>(seconds * frame_rate);
    for (auto _ : state) {
        Worker worker;
        for (int i = 0; i < frames; ++i) {
            if (!worker.show(i * frame_us + frame_us / 4)) {
                state.SkipWithError("a frame was not shown");
                return;
            }
        }
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(frames) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoftwarePlayback1080p60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// From a shown frame to the first frame at a random other time.
void BM_SeekToFirstFrame1080p60(benchmark::State& state) {
    clip();
    Worker worker;
    std::mt19937 random(89);
    std::uniform_int_distribution<std::int64_t> position(0, 9'900'000);
    worker.show(5'000'000);
    for (auto _ : state) {
        if (!worker.show(position(random))) {
            state.SkipWithError("the frame was not shown");
            return;
        }
    }
}
BENCHMARK(BM_SeekToFirstFrame1080p60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
