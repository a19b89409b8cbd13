#include "kelvanor-desk/capture/capture_pump.hpp"

#include "kelvanor-desk/capture/capture_target_marks.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"
#include "ui-framework/window.hpp"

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

bool should_act(const CaptureTicket& ticket) {
    return ticket.guard->query(1) || CaptureClock::now() >= ticket.deadline ||
           ticket.cancel->load() || ticket.abandoned();
}

std::uint64_t device_pixels(const kui::Window& window) {
    const float scale = window.scale_factor();
    const auto size = window.viewport_size();
    return static_cast<std::uint64_t>(std::ceil(size.width * scale)) *
           static_cast<std::uint64_t>(std::ceil(size.height * scale));
}

}  // namespace

application::CapturedFrame read_back_frame(kui::Window& window, kui::App& app,
                                           std::uint64_t context_revision,
                                           CaptureClock::time_point scene_built_at) {
    kui::FrameImage image = window.capture_frame(app);
    application::CapturedFrame frame;
    frame.width = static_cast<std::uint32_t>(image.width);
    frame.height = static_cast<std::uint32_t>(image.height);
    frame.pixels = std::move(image.rgba);
    frame.renderer_frame = window.frame_count();
    frame.scene_generation = window.frame_count();
    frame.context_revision = context_revision;
    frame.captured_at = CaptureClock::now();
    frame.scene_built_at = scene_built_at;
    return frame;
}

application::FrameReply CapturePump::read_back_ticket_frame(
    kui::Window& window, const CaptureTicket& ticket, CaptureClock::time_point scene_built_at) {
    application::CapturedFrame frame =
        read_back_frame(window, *app_, ticket.snapshot_revision, scene_built_at);
    if (!ticket.crop_target)
        return frame;
    // The marks are those of the frame just read back: the readback draws first when needed.
    auto crop = target_crop(window, *app_, *ticket.crop_target, frame.width, frame.height);
    if (!crop)
        return std::unexpected(error_of(CaptureErrorKind::failed, std::move(crop.error())));
    frame.crop = *crop;
    return frame;
}

std::shared_ptr<CapturePump> CapturePump::start(
    kui::App& app, std::shared_ptr<application::CaptureChannel> channel) {
    std::shared_ptr<CapturePump> pump(new CapturePump(app, channel));
    channel->wake_pump = [weak = std::weak_ptr(pump), ui = &app.foreground()] {
        ui->post([weak] {
            if (auto pump = weak.lock())
                pump->look();
        });
    };
    return pump;
}

void CapturePump::wake() {
    if (channel_->wake_pump)
        channel_->wake_pump();
}

void CapturePump::schedule_look(std::chrono::milliseconds delay) {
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
        held_.reset();
    }
}

CaptureStatus CapturePump::arm(const CaptureTicket& ticket) {
    const auto handle = window_for_identity(*app_, ticket.window);
    if (!handle)
        return std::unexpected(error_of(CaptureErrorKind::changed));
    auto armed = app_->update_window(*handle, [&](kui::Window& window, kui::App&) -> CaptureStatus {
        if (device_pixels(window) > application::capture_pixel_limit)
            return std::unexpected(
                error_of(CaptureErrorKind::failed, "The window exceeds 8,388,608 device pixels."));
        const auto now = CaptureClock::now();
        armed_.push_back(Armed{.ticket = ticket,
                               .window = *handle,
                               .armed_frame = window.frame_count(),
                               .armed_at = now,
                               .next_redraw = now + capture_redraw_interval});
        window.refresh();
        return {};
    });
    if (!armed)
        return std::unexpected(error_of(CaptureErrorKind::cancelled));
    if (*armed && !watch_scheduled_) {
        watch_scheduled_ = true;
        app_->foreground().post_after(capture_frame_watch_interval, [weak = weak_from_this()] {
            if (auto pump = weak.lock())
                pump->watch();
        });
    }
    return *armed;
}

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

bool CapturePump::watch_one(Armed& armed) {
    const CaptureTicket& ticket = armed.ticket;
    if (ticket.frame->is_closed())
        return true;
    kui::Window* window = app_->find_window(armed.window);
    if (window == nullptr) {
        deliver(ticket, std::unexpected(error_of(CaptureErrorKind::cancelled)));
        return true;
    }
    const auto now = CaptureClock::now();
    if (window->frame_count() > armed.armed_frame) {
        const auto started = now;
        deliver(ticket, read_back_ticket_frame(*window, ticket, now));
        ticket.guard->record(2, CaptureClock::now() - started);
        return true;
    }
    if (now >= ticket.deadline) {
        deliver(ticket, std::unexpected(error_of(CaptureErrorKind::timed_out)));
        return true;
    }
    if (ticket.pending->load() && now >= armed.next_redraw) {
        window->refresh();
        armed.next_redraw = now + capture_redraw_interval;
    }
    return false;
}

}  // namespace kelvanor::desk
