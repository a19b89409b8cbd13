/*
 * Hands out one constant table of functions through a C-linkage getter, covering video measuring,
 * the video worker and the audio workers. Audio workers run on detached threads, so a count under
 * one shared mutex takes the place of joining them: a start adds one, the end of the loop takes
 * one away, and waiting blocks until the count is zero or the time runs out.
 */
#include "kelvanor-media/codec_entry_points.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "audio_worker.hpp"

namespace kelvanor::media {
namespace {

struct RunningWorkers {
    std::mutex lock;
    std::condition_variable ended;
    std::size_t count = 0;
};

RunningWorkers& running_workers() {
    static auto* workers = new RunningWorkers;  // never destroyed: workers outlive statics
    return *workers;
}

void run_counted_worker(std::shared_ptr<AudioControl> control,
                        std::shared_ptr<const AudioControlState> first,
                        std::shared_ptr<std::atomic<bool>> audible) {
    audio_worker_loop(std::move(control), std::move(first), std::move(audible));
    RunningWorkers& workers = running_workers();
    std::lock_guard guard(workers.lock);
    --workers.count;
    workers.ended.notify_all();
}

std::expected<void, std::string> start_counted_worker(
    std::shared_ptr<AudioControl> control, std::shared_ptr<const AudioControlState> first,
    std::shared_ptr<std::atomic<bool>> audible) {
    RunningWorkers& workers = running_workers();
    try {
        std::lock_guard guard(workers.lock);
        // The lock is held across both the launch and the increment. A worker that finishes at
        // once blocks on the same lock before its decrement, so the unsigned count cannot drop
        // below zero; a launch that throws skips the increment.
        std::thread(run_counted_worker, std::move(control), std::move(first), std::move(audible))
            .detach();
        ++workers.count;
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }
    return {};
}

bool wait_for_counted_workers(std::chrono::milliseconds patience) {
    RunningWorkers& workers = running_workers();
    std::unique_lock guard(workers.lock);
    // The predicate is tested before sleeping too, so an idle process returns true at once; false
    // means workers were still counted when the patience ran out.
    return workers.ended.wait_for(guard, patience, [&] { return workers.count == 0; });
}

std::expected<PictureSize, MediaError> measure_stream(const std::filesystem::path& path,
                                                      CancelFlag cancel) {
    auto stream = open_video_stream(path, std::move(cancel));
    if (!stream) {
        return std::unexpected(std::move(stream.error()));
    }
    return picture_size(*stream);
}

const CodecEntryPoints entry_points{
    .version = codec_entry_points_version,
    .measure_video = measure_stream,
    .run_video_worker = run_video_worker_thread,
    .start_audio_worker = start_counted_worker,
    .wait_for_audio_workers = wait_for_counted_workers,
};

}  // namespace
}  // namespace kelvanor::media

extern "C" const kelvanor::media::CodecEntryPoints* kelvanor_media_codec_entry_points() {
    return &kelvanor::media::entry_points;
}
