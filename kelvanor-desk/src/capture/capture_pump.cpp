/*
 * Serves capture tickets on the UI thread, from the channel's queue to an answer. A wake posts a
 * look, which holds one ticket at a time until its guard, deadline or cancellation says to act,
 * then arms a one-shot capture of the window's next frame. The ticket hears twice: a status on
 * whether arming worked, and later a frame or an error. After arming, a repeating watch forces
 * redraws and gives up on captures that are not drawn in time. Timers and wakes hold the pump
 * weakly, so they do nothing once it is gone.
 */
#include "kelvanor-desk/capture/capture_pump.hpp"

#include "kelvanor-desk/capture/capture_target_marks.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"
#include "ui-framework/frame_capture.hpp"

namespace kelvanor::desk {
namespace {

using application::CaptureClock;
using application::CaptureError;
using application::CaptureErrorKind;
using application::CaptureStatus;
using application::CaptureTicket;

CaptureError error_of(CaptureErrorKind kind, std::string message = {}) {
    return CaptureError{.kind = kind, .message = std::move(message)};
}

// The pump's word on a ticket; nobody may be listening any more.
void report(const CaptureTicket& ticket, CaptureStatus status) {
    (void)ticket.status->try_push(status);  // a closed channel: the attempt has gone
}

void deliver(const CaptureTicket& ticket, application::FrameReply reply) {
    (void)ticket.frame->try_push(reply);  // a closed channel: the attempt has gone
}

// Besides the guard's consent, an expired, cancelled or abandoned ticket also counts as ready, so
// that a guard that keeps refusing cannot hold it, and the tickets behind it, for good.
bool should_act(const CaptureTicket& ticket) {
    return ticket.guard->query(1) || CaptureClock::now() >= ticket.deadline ||
           ticket.cancel->load() || ticket.abandoned();
}

// Each side is rounded up before multiplying, so a partly covered device pixel counts in full:
// 1000.5 by 600 at scale 1.5 gives 1501 * 900 = 1,350,900. Widening to 64 bits first keeps the
// product of two large sides from overflowing.
std::uint64_t device_pixels(const kui::Window& window) {
    const float scale = window.scale_factor();
    const auto size = window.viewport_size();
    return static_cast<std::uint64_t>(std::ceil(size.width * scale)) *
           static_cast<std::uint64_t>(std::ceil(size.height * scale));
}

// The crop the UI thread found in the drawn frame's marks, for the readback that follows.
using FoundCrop = std::optional<std::expected<application::CropRectangle, std::string>>;

// The frame read back, as the ticket's attempt takes it: the whole window with the target's
// crop when the ticket names one.
application::FrameReply frame_reply(const CaptureTicket& ticket, kui::CapturedWindowFrame read,
                                    const FoundCrop& crop) {
    // The crop has three states: empty when the ticket named no target, an error when the target
    // could not be cropped, and a rectangle. An error discards the pixels and fails the whole
    // reply.
    if (crop && !*crop)
        return std::unexpected(error_of(CaptureErrorKind::failed, crop->error()));
    application::CapturedFrame frame;
    frame.width = static_cast<std::uint32_t>(read.image.width);
    frame.height = static_cast<std::uint32_t>(read.image.height);
    frame.pixels = std::move(read.image.rgba);
    frame.renderer_frame = read.frame;
    frame.scene_generation = read.frame;
    frame.context_revision = ticket.snapshot_revision;
    frame.captured_at = read.captured_at;
    frame.scene_built_at = read.scene_built_at;
    if (crop)
        frame.crop = **crop;
    return frame;
}

// The window's capture of its next frame for `ticket`: on the UI thread the drawn frame's
// marks give the target's crop; the readback thread answers the ticket.
kui::FrameCaptureRequest frame_request(const CaptureTicket& ticket, std::shared_ptr<bool> drawn) {
    // Both callbacks share this slot: the first fills it while the frame is drawn, the second
    // reads it after the readback. Each also keeps its own copy of the ticket, because the pump
    // drops the held one soon after arming.
    auto crop = std::make_shared<FoundCrop>();
    return kui::FrameCaptureRequest{
        .drawn =
            [ticket, drawn = std::move(drawn), crop](kui::Window& window, kui::App& app, int width,
                                                     int height) {
                *drawn = true;
                const auto started = CaptureClock::now();
                if (ticket.crop_target)
                    *crop = target_crop(window, app, *ticket.crop_target,
                                        static_cast<std::uint32_t>(width),
                                        static_cast<std::uint32_t>(height));
                ticket.guard->record(2, CaptureClock::now() - started);
            },
        .captured =
            [ticket, crop](kui::CapturedWindowFrame read) {
                deliver(ticket, frame_reply(ticket, std::move(read), *crop));
            }};
}

}  // namespace

std::shared_ptr<CapturePump> CapturePump::start(
    kui::App& app, std::shared_ptr<application::CaptureChannel> channel) {
    std::shared_ptr<CapturePump> pump(new CapturePump(app, channel));
    // The channel gets a weak pointer, so it does not keep the pump alive. The executor is held by
    // plain address, so the app has to outlive the last wake.
    channel->wake_pump = [weak = std::weak_ptr(pump), ui = &app.foreground()] {
        ui->post([weak] {
            if (auto pump = weak.lock())
                pump->look();
        });
    };
    return pump;
}

void CapturePump::schedule_look(std::chrono::milliseconds delay) {
    // One delayed look is enough however many wakes arrive in the meantime. The flag is cleared
    // before that look runs, so the look can schedule the next one.
    if (look_scheduled_)
        return;
    look_scheduled_ = true;
    app_->foreground().post_after(delay, [weak = weak_from_this()] {
        if (auto pump = weak.lock()) {
            pump->look_scheduled_ = false;
            pump->look();
        }
    });
}

// The held ticket survives between calls: a wake for a newer ticket first asks again about the
// held one, which keeps tickets in queue order. The loop ends when the queue is empty or the held
// ticket has to wait.
void CapturePump::look() {
    while (true) {
        if (!held_) {
            held_ = channel_->tickets.try_pop();
            if (!held_)
                return;
        }
        const CaptureTicket& ticket = *held_;
        if (!should_act(ticket)) {
            schedule_look(capture_pump_wait);
            return;
        }
        // An abandoned ticket is dropped without a status. For the others cancellation is tested
        // before the deadline, so a ticket that is both cancelled and late reports cancelled.
        if (!ticket.abandoned()) {
            const auto started = CaptureClock::now();
            CaptureStatus status = ticket.cancel->load()
                                       ? std::unexpected(error_of(CaptureErrorKind::cancelled))
                                   : started >= ticket.deadline
                                       ? std::unexpected(error_of(CaptureErrorKind::timed_out))
                                       : arm(ticket);
            ticket.guard->record(1, CaptureClock::now() - started);
            report(ticket, std::move(status));
        }
        // The local ticket is a reference into the held one, so this has to come after its last
        // use.
        held_.reset();
    }
}

CaptureStatus CapturePump::arm(const CaptureTicket& ticket) {
    const auto handle = window_for_identity(*app_, ticket.window);
    if (!handle)
        return std::unexpected(error_of(CaptureErrorKind::changed));
    auto armed = app_->update_window(*handle, [&](kui::Window& window, kui::App&) -> CaptureStatus {
        // Checked before anything is armed, so an oversized window costs no readback. A window
        // exactly at the limit passes.
        if (device_pixels(window) > application::capture_pixel_limit)
            return std::unexpected(
                error_of(CaptureErrorKind::failed, "The window exceeds 8,388,608 device pixels."));
        const auto now = CaptureClock::now();
        // The drawn callback sets this flag and the watch reads it, so both need to own it.
        auto drawn = std::make_shared<bool>(false);
        const std::uint64_t capture = kui::capture_next_frame(window, frame_request(ticket, drawn));
        armed_.push_back(Armed{.ticket = ticket,
                               .window = *handle,
                               .capture = capture,
                               .drawn = std::move(drawn),
                               .armed_at = now,
                               .next_redraw = now + capture_redraw_interval});
        // No redraw yet: a frame the window draws anyway within the first interval is taken.
        return {};
    });
    // Two results are nested here: the outer one fails when the update could not run on the
    // window, the inner one is the status the callback returned.
    if (!armed)
        return std::unexpected(error_of(CaptureErrorKind::cancelled));
    // Only a successful arming needs the watch, and one timer serves all armed captures.
    if (*armed && !watch_scheduled_) {
        watch_scheduled_ = true;
        app_->foreground().post_after(capture_frame_watch_interval, [weak = weak_from_this()] {
            if (auto pump = weak.lock())
                pump->watch();
        });
    }
    return *armed;
}

// The watch reschedules itself only while captures remain, so an idle pump runs no timer. Clearing
// the flag first lets the next arming start it again.
void CapturePump::watch() {
    watch_scheduled_ = false;
    std::erase_if(armed_, [this](Armed& armed) { return watch_one(armed); });
    if (!armed_.empty()) {
        watch_scheduled_ = true;
        app_->foreground().post_after(capture_frame_watch_interval, [weak = weak_from_this()] {
            if (auto pump = weak.lock())
                pump->watch();
        });
    }
}

void CapturePump::withdraw(const Armed& armed) {
    if (kui::Window* window = app_->find_window(armed.window))
        kui::withdraw_frame_capture(*window, armed.capture);
}

// Returns true when the entry is finished and can be removed. The order of the checks matters:
// once the frame is drawn the readback owns the answer, so neither a passed deadline nor a closed
// window may send a second one.
bool CapturePump::watch_one(Armed& armed) {
    const CaptureTicket& ticket = armed.ticket;
    if (*armed.drawn)
        return true;  // the readback answers
    // Nobody is left to receive a frame, so the capture is withdrawn without an answer.
    if (ticket.frame->is_closed()) {
        withdraw(armed);
        return true;
    }
    kui::Window* window = app_->find_window(armed.window);
    // The window went away before drawing, so there is nothing to withdraw from and only the
    // ticket is told.
    if (window == nullptr) {
        deliver(ticket, std::unexpected(error_of(CaptureErrorKind::cancelled)));
        return true;
    }
    const auto now = CaptureClock::now();
    if (now >= ticket.deadline) {
        withdraw(armed);
        deliver(ticket, std::unexpected(error_of(CaptureErrorKind::timed_out)));
        return true;
    }
    // A redraw is forced only while the ticket is marked pending and an interval has passed
    // without a drawn frame. The next one counts from now, so a late watch does not cause a burst
    // of refreshes.
    if (ticket.pending->load() && now >= armed.next_redraw) {
        window->refresh();
        armed.next_redraw = now + capture_redraw_interval;
    }
    return false;
}

}  // namespace kelvanor::desk
