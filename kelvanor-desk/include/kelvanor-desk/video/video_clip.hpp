#pragma once
// One clip of one selected lap in the video panel. It opens its file in the background, maps
// every cursor change to a time in the clip on its timeline thread, asks its worker for the frame
// there and draws the newest frame delivered. UI thread only; the panel polls it while it waits
// for an answer, so nothing here ever blocks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/video/opened_video.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {

// Held by a clip made for a staged change of the lap selection: while the clip holds it, the
// clip opens its file but asks for no frame, so nothing of an unfinished change shows.
struct ClipGate {};

class VideoClip {
  public:
    // Starts at the panel's playback speed; a `gated` clip holds its private gate.
    VideoClip(LapHandle lap, std::string path, double speed, kui::App& app, bool gated = false);
    VideoClip(const VideoClip&) = delete;
    VideoClip& operator=(const VideoClip&) = delete;
    // Closes the clip: its threads end through the cancel flag, its file is let go when the
    // worker has ended.
    ~VideoClip();

    const LapHandle& lap() const { return lap_; }
    const std::string& path() const { return path_; }
    bool is_open() const { return opened_.has_value(); }
    const std::optional<std::string>& failure() const { return failure_; }
    // Whether the clip waits for its file, a timeline answer or a frame it asked for.
    bool waiting() const;
    // Whether the last answer came from the cursor's own sample.
    bool exact_match() const { return exact_match_; }

    // The clip's private gate while it holds one.
    const std::shared_ptr<const ClipGate>& private_gate() const { return private_gate_; }
    // Lets go of the private gate: the clip asks for the frame at the cursor from now on.
    void open_gate(kui::App& app);
    // A stopped clip no longer asks for frames nor takes new pictures; it stays until dropped.
    void stop() { stopped_ = true; }
    bool stopped() const { return stopped_; }
    // Ends the clip's threads now, ahead of dropping it.
    void shut_down();

    // The cursor, the selection or the lap's data changed: look the clip time up again.
    void follow_cursor(kui::App& app);
    // Shows the frame at this clip time at once (playback knows it already).
    void show_position(std::int64_t position_us);
    // The playback speed changed: the decoder paces its work ahead for it.
    void set_speed(double speed);
    double speed() const { return speed_; }
    // Takes what the clip's threads answered; true when the picture changed.
    bool poll(kui::App& app);
    // The newest delivered picture, converted for drawing; none before the first.
    std::shared_ptr<const kui::ImageData> picture();

  private:
    struct Opening;  // shared with the open task, which may end after the clip

    void request_sync(kui::App& app);
    void apply_pacing();
    void apply_reply(const TimelineReply& reply, kui::App& app);

    LapHandle lap_;
    std::string path_;
    double speed_ = 1.0;
    VideoCancelFlag cancel_;
    std::shared_ptr<Opening> opening_;
    std::optional<OpenedVideo> opened_;
    std::optional<TimelineReplies::Receiver> replies_;
    std::optional<std::string> failure_;
    std::uint64_t sync_generation_ = 0;
    bool sync_in_flight_ = false;
    bool sync_wanted_ = false;
    bool exact_match_ = false;
    bool awaiting_frame_ = false;
    std::uint64_t shown_image_id_ = 0;
    std::shared_ptr<const kui::ImageData> picture_;
    std::shared_ptr<const ClipGate> private_gate_;
    bool stopped_ = false;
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
