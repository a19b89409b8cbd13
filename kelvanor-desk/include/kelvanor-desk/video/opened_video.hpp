#pragma once
// A clip once its file is open: the worker thread that decodes it on demand, the slot its newest
// picture is delivered into, and its timeline thread. Opening reads the file and starts both
// threads, so it runs on the background executor; everything here is shared with those threads
// through atomics and channels that never make the UI thread wait.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk/video/video_timeline.hpp"
#include "kelvanor-media/frame_delivery.hpp"
#include "kelvanor-media/notify_channel.hpp"
#include "kelvanor-media/video_request.hpp"

namespace kelvanor::desk {

struct OpenedVideo {
    std::shared_ptr<media::VideoRequest> request;
    std::shared_ptr<media::LatestFrameSlot> slot;
    std::optional<media::NotifyReceiver> worker_exit;  // closes when the worker has ended
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<VideoTimeline> timeline;

    // Asks the worker for the frame at the position unless the one shown is already close (a
    // move of under 5 ms with a frame within 10 ms asks nothing); whether the frame shown now
    // is within 100 ms of it.
    bool request_position(std::int64_t position_us);
    std::shared_ptr<const media::DeliveredFrame> latest_frame() const;
};

inline constexpr const char* video_player_log_target = "kelvanor_desk::video_panel::video_player";

// What a clip whose file is not there says: the file's name and the folder it was looked for in.
std::string missing_video_text(const std::filesystem::path& path);

// Opens the clip's file (a file that is not there gives `missing_video_text`), measures its
// pictures and starts its worker and timeline threads; the timeline answers into `replies`, the
// worker signals each picture it delivers through `frame_ready`. Cancelling ends the open and
// every thread it started.
std::expected<OpenedVideo, std::string> open_video_handle(const std::string& path_text,
                                                          const std::filesystem::path& path,
                                                          TimelineReplies::Sender replies,
                                                          media::NotifySender frame_ready,
                                                          const VideoCancelFlag& cancel);

}  // namespace kelvanor::desk
