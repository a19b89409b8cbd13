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
    std::atomic<bool> done{false};

    // A clip that went before taking what its open made: the worker started for it ends.
    ~Opening() {
        if (result && *result && (*result)->request)
            (*result)->request->cancel_and_wake();
    }
};

VideoClip::VideoClip(LapHandle lap, std::string path, double speed, kui::App& app, bool gated)
    : lap_(std::move(lap)),
      path_(std::move(path)),
      speed_(speed),
      cancel_(make_video_cancel_flag()),
      opening_(std::make_shared<Opening>()) {
    if (gated)
        private_gate_ = std::make_shared<const ClipGate>();
    auto [replies, received] = TimelineReplies::make(1);
    replies_.emplace(std::move(received));
    app.background().run([opening = opening_, path = path_, cancel = cancel_,
                          replies = std::move(replies)]() mutable {
        opening->result.emplace(open_video_handle(path, path, std::move(replies), cancel));
        opening->done.store(true, std::memory_order_release);
    });
}

VideoClip::~VideoClip() {
    shut_down();
}

void VideoClip::shut_down() {
    stopped_ = true;
    // The worker waits at its end for the pictures it delivered to be let go.
    picture_.reset();
    cancel_->store(true, std::memory_order_release);
    if (opened_) {
        opened_->request->cancel_and_wake();
        opened_->timeline.reset();  // its request channel closes and the thread ends
    }
}

void VideoClip::open_gate(kui::App& app) {
    if (!private_gate_)
        return;
    private_gate_.reset();
    follow_cursor(app);
}

bool VideoClip::waiting() const {
    if (failure_ || stopped_)
        return false;
    if (!opened_)
        return true;
    // A gated clip asks for nothing until its gate opens.
    return !private_gate_ && (sync_in_flight_ || sync_wanted_ || awaiting_frame_);
}

void VideoClip::follow_cursor(kui::App& app) {
    ++sync_generation_;
    if (opened_ && opened_->timeline)
        opened_->timeline->set_generation(sync_generation_);
    sync_wanted_ = true;
    request_sync(app);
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

void VideoClip::request_sync(kui::App& app) {
    if (sync_in_flight_ || !opened_ || !opened_->timeline || private_gate_ || stopped_)
        return;
    const auto view = lap_data(app, lap_);
    if (!view) {
        sync_wanted_ = false;
        return;
    }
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
    sync_wanted_ = !sync_in_flight_;
}

void VideoClip::apply_reply(const TimelineReply& reply, kui::App& app) {
    sync_in_flight_ = false;
    if (reply.generation != sync_generation_) {
        // The cursor moved on while the answer was found. Playback moves it at every tick, so
        // its answers always come back a tick late: the picture shows where the video was a
        // moment ago while the position for now is asked for, instead of waiting for a cursor
        // that stands still.
        if (reply.found)
            show_position(reply.position_us);
        request_sync(app);
        return;
    }
    exact_match_ = reply.exact;
    if (reply.found)
        show_position(reply.position_us);
}

bool VideoClip::poll(kui::App& app) {
    bool changed = false;
    if (stopped_)
        return false;
    if (!opened_ && !failure_ && opening_->done.load(std::memory_order_acquire)) {
        auto result = std::move(*opening_->result);
        if (!result) {
            failure_ = result.error();
            replies_.reset();
            telemetry::module_logger(video_log_target)
                ->error("Failed to load video: {}", *failure_);
            return true;
        }
        opened_.emplace(std::move(*result));
        apply_pacing();
        ++sync_generation_;
        opened_->timeline->set_generation(sync_generation_);
        sync_wanted_ = true;
    }
    if (!opened_)
        return changed;
    if (sync_wanted_)
        request_sync(app);
    if (replies_) {
        if (std::optional<TimelineReply> reply = replies_->try_receive())
            apply_reply(*reply, app);
    }
    // Read before the picture: a worker that has served the newest target delivered first.
    const bool served = opened_->request->served();
    const auto frame = opened_->latest_frame();
    if (frame && frame->image && frame->image->id != shown_image_id_)
        changed = true;
    // The wait ends with a picture near the target, however it was shown, or once the worker
    // has done all it can for it (a target past the video's end has no picture near it).
    if (awaiting_frame_ &&
        (served || (frame && frame->image &&
                    std::llabs(frame->pts_us - opened_->request->target_us.load()) <= 100'000)))
        awaiting_frame_ = false;
    return changed;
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
