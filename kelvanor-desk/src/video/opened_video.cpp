/*
 * Opens a video file for a clip and serves its newest decoded frame. Opening checks the file,
 * starts the timeline thread, measures the picture and then starts the worker, and any failure
 * returns a text instead of a handle. Afterwards the handle and the worker share two objects: the
 * request carries the wanted position to the worker, and the slot brings frames back.
 */
#include "kelvanor-desk/video/opened_video.hpp"

#include <cstdlib>

#include "kelvanor-media/codec_library.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

bool OpenedVideo::request_position(std::int64_t position_us) {
    const std::int64_t p = std::max<std::int64_t>(position_us, 0);
    const auto frame = latest_frame();
    const std::int64_t d = frame ? std::llabs(p - frame->pts_us) : 0;
    // Small moves do not disturb the worker. With target and frame both at 1000000, a wish for
    // 1003000 posts nothing: it is 3000 from each, under both limits. A frame more than 10000 away
    // asks again even if the target has not changed.
    if (!frame || std::llabs(p - request->target_us.load()) > 5'000 || d > 10'000)
        request->request_position(p);
    // True means the present frame is close enough to show for now, even when a new position was
    // just requested; VideoClip waits for a frame otherwise.
    return frame && d <= 100'000;
}

std::shared_ptr<const media::DeliveredFrame> OpenedVideo::latest_frame() const {
    return slot ? slot->load() : nullptr;
}

std::string missing_video_text(const std::filesystem::path& path) {
    return "Video file not found: " + path.filename().string() + " (looked for in " +
           path.parent_path().string() + ")";
}

std::expected<OpenedVideo, std::string> open_video_handle(const std::string& path_text,
                                                          const std::filesystem::path& path,
                                                          TimelineReplies::Sender replies,
                                                          media::NotifySender frame_ready,
                                                          const VideoCancelFlag& cancel) {
    // An outing names its videos by file; one that is not where the outing says is named, so
    // that the user can tell which file to put beside it.
    if (std::error_code error; !std::filesystem::exists(path, error))
        return std::unexpected(missing_video_text(path));
    SpawnedTimeline timeline = spawn_video_timeline(path_text, std::move(replies), cancel);
    if (!timeline.timeline)
        return std::unexpected(timeline.error);
    telemetry::module_logger(video_player_log_target)
        ->info("[video] Loading video: {}", path.string());
    // The probe is closed again before the worker opens the file for itself.
    const auto measured = media::measure_video(path, cancel);
    if (!measured)
        return std::unexpected(measured.error().message);
    const media::PictureSize size = *measured;
    if (size.width == 0 || size.height == 0)
        return std::unexpected(std::string("The video has no picture size"));
    OpenedVideo opened;
    opened.request = std::make_shared<media::VideoRequest>(cancel);
    // The same slot and request go into the worker's inputs below, so both must exist before it
    // starts.
    opened.slot = std::make_shared<media::LatestFrameSlot>();
    opened.width = size.width;
    opened.height = size.height;
    auto [exit_sender, exit_receiver] = media::make_notify_channel();
    // Kept so that whoever closes the clip can wait for the worker's end.
    opened.worker_exit.emplace(std::move(exit_receiver));
    auto started = media::start_video_worker(
        media::VideoWorkerInputs{path, opened.slot, opened.request, std::move(frame_ready),
                                 std::move(exit_sender), size.width, size.height, true});
    if (!started)
        return std::unexpected(std::move(started.error()));
    opened.timeline = std::move(timeline.timeline);
    return opened;
}

}  // namespace kelvanor::desk
