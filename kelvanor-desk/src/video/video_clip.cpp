#include "kelvanor-desk/video/video_clip.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/video/clip_pacing.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {

namespace {

constexpr const char* video_log_target = "kelvanor_desk::video_panel::video";

}  // namespace

struct VideoClip::Opening {
    std::optional<std::expected<OpenedVideo, std::string>> result;

    // A clip that went before taking what its open made: the worker started for it ends.
    ~Opening() {
        if (result && *result && (*result)->request)
            (*result)->request->cancel_and_wake();
    }
};

VideoClip::VideoClip(LapHandle lap, std::string path, double speed, kui::App& app,
                     std::optional<PlaybackLink> link, std::function<void()> redraw)
    : app_(&app),
      lap_(std::move(lap)),
      path_(std::move(path)),
      speed_(speed),
      cancel_(make_video_cancel_flag()),
      wake_(std::make_shared<UiWake>(app.foreground())),
      redraw_(std::move(redraw)),
      opening_(std::make_shared<Opening>()),
      playback_link_(std::move(link)) {
    auto [frame_sender, frame_receiver] = media::make_notify_channel();
    frame_ready_.emplace(std::move(frame_receiver));
    auto [replies, received] = TimelineReplies::make(1);
    replies_ = std::move(received);
    // Shared, so that the background part can be handed around as a copyable job.
    open_task_ = open_file(std::make_shared<media::NotifySender>(std::move(frame_sender)),
                           std::move(replies));
    reply_task_ = apply_timeline_replies();
    frame_task_ = redraw_on_frame_ready();
    if (playback_link_)
        link_task_ = follow_playback_link();
    // Each runs up to its first wait now, on the UI thread.
    for (kui::Task<void>* task : {&open_task_, &reply_task_, &frame_task_, &link_task_})
        task->start();
}

VideoClip::~VideoClip() {
    (void)close();  // nobody is left to wait for the worker: it ends on its own
}

kui::Task<void> VideoClip::open_file(std::shared_ptr<media::NotifySender> frame_ready,
                                     TimelineReplies::Sender replies) {
    // Held as a function: the frame keeps no closure type of this file.
    std::function<void()> open = [opening = opening_, path = path_, cancel = cancel_, frame_ready,
                                  replies] {
        opening->result.emplace(
            open_video_handle(path, path, replies, std::move(*frame_ready), cancel));
    };
    co_await app_->background().compute(std::move(open));
    finish_open();
}

void VideoClip::finish_open() {
    if (cancelled() || !opening_->result)
        return;
    auto result = std::move(*opening_->result);
    opening_->result.reset();
    if (!result) {
        failure_ = result.error();
        telemetry::module_logger(video_log_target)->error("Failed to load video: {}", *failure_);
        redraw();
        return;
    }
    apply_opened(std::move(*result));
}

void VideoClip::apply_opened(OpenedVideo opened) {
    opened_.emplace(std::move(opened));
    // A clip left out of the panel keeps its open file only so that closing it ends its worker
    // and waits for it; it neither paces, asks nor draws.
    if (stopped_)
        return;
    apply_pacing();
    if (!playback_link_) {
        ++sync_generation_;
        opened_->timeline->set_generation(sync_generation_);
        request_sync();
    }
    redraw();
}

kui::Task<void> VideoClip::apply_timeline_replies() {
    while (!cancelled()) {
        co_await next_change(replies_, wake_);
        if (cancelled())
            co_return;
        while (std::optional<TimelineReply> reply = replies_.try_receive())
            apply_reply(*reply);
        if (replies_.closed())
            co_return;
    }
}

kui::Task<void> VideoClip::redraw_on_frame_ready() {
    while (!cancelled()) {
        co_await next_change(*frame_ready_, wake_);
        const std::optional<media::NotifyResult> got = frame_ready_->try_receive();
        if (cancelled() || got == media::NotifyResult::closed)
            co_return;
        if (got == media::NotifyResult::message && !stopped_)
            redraw();
    }
}

kui::Task<void> VideoClip::follow_playback_link() {
    while (playback_link_ && !cancelled()) {
        co_await next_change(playback_link_->change_ended, wake_);
        if (playback_link_ &&
            playback_link_->change_ended.try_receive() == media::NotifyResult::closed) {
            release_playback_link();
            co_return;
        }
    }
}

void VideoClip::release_playback_link() {
    if (!playback_link_)
        return;
    playback_link_.reset();
    // The frame at the cursor is asked for at once: waiting for the cursor's next move would
    // leave a newly selected lap's tile without a picture until the user moves it.
    follow_cursor();
}

std::optional<media::NotifyReceiver> VideoClip::close() {
    if (closed_)
        return std::nullopt;
    closed_ = true;
    stopped_ = true;
    playback_link_.reset();
    cancel_->store(true, std::memory_order_release);
    wake_->withdraw();
    open_task_ = {};
    link_task_ = {};
    std::optional<media::NotifyReceiver> worker_exit;
    if (opened_) {
        worker_exit = opened_->worker_exit;
        opened_->request->cancel_and_wake();
        opened_.reset();  // its timeline's request channel closes and the thread ends
    }
    // The worker waits at its end for the pictures it delivered to be let go.
    picture_.reset();
    return worker_exit;
}

void VideoClip::follow_cursor() {
    if (playback_link_ || cancelled())
        return;
    ++sync_generation_;
    if (opened_ && opened_->timeline)
        opened_->timeline->set_generation(sync_generation_);
    request_sync();
}

void VideoClip::set_speed(double speed) {
    speed_ = speed;
    apply_pacing();
}

void VideoClip::apply_pacing() {
    if (!opened_ || !opened_->request)
        return;
    const ClipPacing pacing = clip_pacing(speed_);
    opened_->request->speed_permille.store(static_cast<std::int64_t>(pacing.rate_milli));
    opened_->request->forward_window_us.store(static_cast<std::int64_t>(pacing.window_us));
}

void VideoClip::show_position(std::int64_t position_us) {
    if (opened_)
        awaiting_frame_ = !opened_->request_position(position_us);
}

void VideoClip::request_sync() {
    if (sync_in_flight_ || !opened_ || !opened_->timeline || playback_link_ || stopped_)
        return;
    kui::App& app = *app_;
    const auto view = lap_data(app, lap_);
    if (!view)
        return;
    const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    TimelineRequest request;
    request.view = view->share();
    request.axis = lap_axis_of(cursor.axis);
    request.lap_position =
        std::max(cursor.value - lap_start_on_axis(laps, lap_.id(), cursor.axis), 0.0);
    if (cursor.anchor && cursor.anchor->lap == lap_.id())
        request.exact_sample = view->position_at(telemetry::LapAxis::Time, cursor.anchor->value);
    request.generation = sync_generation_;
    sync_in_flight_ = opened_->timeline->send(std::move(request));
}

void VideoClip::apply_reply(const TimelineReply& reply) {
    // An answer for a clip left out of the panel shows nothing: no frame is asked for it.
    if (stopped_)
        return;
    sync_in_flight_ = false;
    if (reply.generation != sync_generation_) {
        // The cursor moved on while the answer was found: the picture stays as it is and the
        // clip time for the cursor now is asked for instead.
        request_sync();
        return;
    }
    if (exact_match_ != reply.exact) {
        exact_match_ = reply.exact;
        redraw();
    }
    if (reply.found)
        show_position(reply.position_us);
}

void VideoClip::redraw() const {
    if (redraw_)
        redraw_();
}

std::optional<float> VideoClip::video_aspect() const {
    if (!opened_ || opened_->width == 0 || opened_->height == 0)
        return std::nullopt;
    return static_cast<float>(opened_->width) / static_cast<float>(opened_->height);
}

std::shared_ptr<const kui::ImageData> VideoClip::picture() {
    if (!opened_ || stopped_)
        return nullptr;
    const auto frame = opened_->latest_frame();
    if (!frame || !frame->image) {
        picture_.reset();
        return nullptr;
    }
    if (frame->image->id != shown_image_id_) {
        picture_ = delivered_picture(frame->image);
        shown_image_id_ = frame->image->id;
    }
    return picture_;
}

// The lap's start on the cursor's axis: its offset in the selection (none on track distance,
// which is lap-relative already).
double lap_start_on_axis(const SelectedLaps& laps, kui::EntityId lap, CursorAxis axis) {
    const SelectedLapEntry* entry = laps.find(lap);
    if (!entry)
        return 0.0;
    switch (axis) {
        case CursorAxis::time:
            return entry->time_offset_seconds;
        case CursorAxis::distance:
            return entry->distance_offset_meters;
        default:
            return 0.0;
    }
}

std::shared_ptr<const kui::ImageData> delivered_picture(
    std::shared_ptr<const media::BgraImage> image) {
    auto data = std::make_shared<kui::ImageData>();
    data->width = static_cast<int>(image->width);
    data->height = static_cast<int>(image->height);
    data->bgra = image->pixels.data();
    data->owner = std::move(image);
    return data;
}

}  // namespace kelvanor::desk
