#pragma once
// One clip of one selected lap in the video panel. It opens its file in the background, maps
// every cursor change to a time in the clip on its timeline thread, asks its worker for the frame
// there and draws the newest frame delivered. UI thread only; the clip's tasks wait for its
// threads' answers (the open, each timeline answer, each delivered picture) on the UI thread's
// executor, so nothing here ever blocks and nothing runs while the clip has nothing to do.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/video/opened_video.hpp"
#include "kelvanor-desk/video/ui_wake.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {

// Shared by a staged change of the lap selection and the clips it made.
struct ClipGate {};

// Given to a clip made for a staged change of the lap selection: while the clip holds it, the
// clip opens its file but asks for no frame, so nothing of an unfinished change shows. Its
// channel is the change's: once the change lets go of its sending end, a clip still linked lets
// go of its link too. Copies are the same link.
struct PlaybackLink {
    media::NotifyReceiver change_ended;
    std::shared_ptr<const ClipGate> gate;
};

class VideoClip {
  public:
    // Starts at the panel's playback speed, held by `link` when given; `redraw` (UI thread)
    // asks the panel to draw the clip again.
    VideoClip(LapHandle lap, std::string path, double speed, kui::App& app,
              std::optional<PlaybackLink> link = std::nullopt,
              std::function<void()> redraw = nullptr);
    VideoClip(const VideoClip&) = delete;
    VideoClip& operator=(const VideoClip&) = delete;
    // Closes the clip unless it was closed already.
    ~VideoClip();

    const LapHandle& lap() const { return lap_; }
    const std::string& path() const { return path_; }
    bool is_open() const { return opened_.has_value(); }
    const std::optional<std::string>& failure() const { return failure_; }
    // Whether the last answer came from the cursor's own sample.
    bool exact_match() const { return exact_match_; }

    // A copy of the link the clip holds; none once it let go of it.
    std::optional<PlaybackLink> playback_link() const { return playback_link_; }
    // Lets go of the link: the clip asks for the frame at the cursor from now on.
    void release_playback_link();
    // A stopped clip no longer asks for frames nor takes new pictures; it stays until dropped.
    void stop() { stopped_ = true; }
    bool stopped() const { return stopped_; }
    // Ends the clip for good: its open, worker and timeline thread stop through the cancel flag,
    // and its pictures are let go. Returns what closes once the worker has ended and let go of
    // the file (none when the file was never opened), for a caller that has to wait for that.
    std::optional<media::NotifyReceiver> close();

    // The cursor, the selection or the lap's data changed: look the clip time up again.
    void follow_cursor();
    // Shows the frame at this clip time at once (playback knows it already).
    void show_position(std::int64_t position_us);
    // The playback speed changed: the decoder paces its work ahead for it.
    void set_speed(double speed);
    double speed() const { return speed_; }
    // The newest delivered picture, converted for drawing; none before the first.
    std::shared_ptr<const kui::ImageData> picture();
    // The width over height of the clip's video, known once its file is open; none before.
    std::optional<float> video_aspect() const;

  private:
    friend struct VideoPanelProbe;
    struct Opening;  // shared with the open task's background part, which may end after the clip

    kui::Task<void> open_file(std::shared_ptr<media::NotifySender> frame_ready,
                              TimelineReplies::Sender replies);
    void finish_open();
    kui::Task<void> apply_timeline_replies();
    kui::Task<void> redraw_on_frame_ready();
    kui::Task<void> follow_playback_link();
    void apply_opened(OpenedVideo opened);
    void request_sync();
    void apply_pacing();
    void apply_reply(const TimelineReply& reply);
    bool cancelled() const { return cancel_->load(std::memory_order_acquire); }
    void redraw() const;

    kui::App* app_;
    LapHandle lap_;
    std::string path_;
    double speed_ = 1.0;
    VideoCancelFlag cancel_;
    std::shared_ptr<UiWake> wake_;
    std::function<void()> redraw_;
    std::shared_ptr<Opening> opening_;
    std::optional<OpenedVideo> opened_;
    TimelineReplies::Receiver replies_;
    std::optional<media::NotifyReceiver> frame_ready_;
    std::optional<std::string> failure_;
    std::uint64_t sync_generation_ = 0;
    bool sync_in_flight_ = false;
    bool exact_match_ = false;
    bool awaiting_frame_ = false;
    std::uint64_t shown_image_id_ = 0;
    std::shared_ptr<const kui::ImageData> picture_;
    std::optional<PlaybackLink> playback_link_;
    bool stopped_ = false;
    bool closed_ = false;
    // Last: they end before anything they use.
    kui::Task<void> open_task_;
    kui::Task<void> reply_task_;
    kui::Task<void> frame_task_;
    kui::Task<void> link_task_;
};

// The lap's start on the cursor's axis: its offset in the selection (none on track distance,
// which is lap-relative already); 0 for a lap not selected.
double lap_start_on_axis(const SelectedLaps& laps, kui::EntityId lap, CursorAxis axis);

// A delivered picture as the renderer's image, drawing from the delivered pixels themselves: the
// renderer holds the delivery while it shows it, so the video worker's count of held pictures
// sees the renderer.
std::shared_ptr<const kui::ImageData> delivered_picture(
    std::shared_ptr<const media::BgraImage> image);

}  // namespace kelvanor::desk
