#pragma once
// The UI thread's side of window captures. The pump takes one ticket at a time from the capture
// request channel, waits (in 50 ms steps) until assistant UI work may run, then arms a capture of
// the ticket's window and says so on the ticket's status channel. An armed capture waits for the
// first frame the window draws after arming, asking the window to redraw 100 ms after arming and
// every 100 ms after while the ticket is pending, and reads that frame back for the ticket's
// frame reply; at the ticket's deadline it answers TimedOut instead.
//
// The UI thread does no pixel work besides that one readback of the drawn scene: the transfer to
// the worker's input file runs on the capture thread.

#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-application/capture/capture_ticket.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr auto capture_pump_wait = std::chrono::milliseconds(50);
inline constexpr auto capture_redraw_interval = std::chrono::milliseconds(100);
inline constexpr auto capture_frame_watch_interval = std::chrono::milliseconds(8);

class CapturePump : public std::enable_shared_from_this<CapturePump> {
  public:
    static std::shared_ptr<CapturePump> start(kui::App& app,
                                              std::shared_ptr<application::CaptureChannel> channel);

    // Safe from any thread: the pump looks at the channel on the UI thread.
    void wake();
    // UI thread: one look at the channel and the ticket held.
    void look();

  private:
    struct Armed {
        application::CaptureTicket ticket;
        kui::WindowHandle window;
        std::uint64_t armed_frame = 0;
        application::CaptureClock::time_point armed_at;
        application::CaptureClock::time_point next_redraw;
    };

    CapturePump(kui::App& app, std::shared_ptr<application::CaptureChannel> channel)
        : app_(&app), channel_(std::move(channel)) {}
    application::CaptureStatus arm(const application::CaptureTicket& ticket);
    void watch();
    // True when the armed capture is finished (answered or abandoned).
    bool watch_one(Armed& armed);
    // The frame the window drew, cropped to the ticket's target when it names one.
    application::FrameReply read_back_ticket_frame(
        kui::Window& window, const application::CaptureTicket& ticket,
        application::CaptureClock::time_point scene_built_at);
    void schedule_look(std::chrono::milliseconds delay);

    kui::App* app_;
    std::shared_ptr<application::CaptureChannel> channel_;
    std::optional<application::CaptureTicket> held_;
    std::vector<Armed> armed_;
    bool look_scheduled_ = false;
    bool watch_scheduled_ = false;
};

// The frame a window shows now, as a capture delivers it (whole window, no crop).
application::CapturedFrame read_back_frame(kui::Window& window, kui::App& app,
                                           std::uint64_t context_revision,
                                           application::CaptureClock::time_point scene_built_at);

}  // namespace kelvanor::desk
