#pragma once
// The UI thread's side of window captures. The pump takes one ticket at a time from the capture
// request channel, waits (in 50 ms steps) until assistant UI work may run, then arms the
// window's asynchronous capture of its next frame and says so on the ticket's status channel.
// The window builds that frame whole, and a background thread reads its pixels back for the
// ticket's frame reply. While the frame has not come, the pump asks the window to redraw 100 ms
// after arming and every 100 ms after while the ticket is pending; at the ticket's deadline it
// withdraws the capture and answers TimedOut instead.
//
// The UI thread does no pixel work: it arms, draws its frames as usual and finds a target's crop
// in the frame's marks; the readback and the transfer to the worker's input file run off it.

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

    // UI thread: one look at the channel and the ticket held. The channel's wake-up asks for
    // one from any thread.
    void look();

  private:
    struct Armed {
        application::CaptureTicket ticket;
        kui::WindowHandle window;
        std::uint64_t capture = 0;  // the window's number of the armed capture
        // Set once the window drew the frame: its readback answers the ticket from then on.
        std::shared_ptr<bool> drawn;
        application::CaptureClock::time_point armed_at;
        application::CaptureClock::time_point next_redraw;
    };

    CapturePump(kui::App& app, std::shared_ptr<application::CaptureChannel> channel)
        : app_(&app), channel_(std::move(channel)) {}
    application::CaptureStatus arm(const application::CaptureTicket& ticket);
    void watch();
    // True when the armed capture needs no more watching (drawn, answered or abandoned).
    bool watch_one(Armed& armed);
    void withdraw(const Armed& armed);
    void schedule_look(std::chrono::milliseconds delay);

    kui::App* app_;
    std::shared_ptr<application::CaptureChannel> channel_;
    std::optional<application::CaptureTicket> held_;
    std::vector<Armed> armed_;
    bool look_scheduled_ = false;
    bool watch_scheduled_ = false;
};

}  // namespace kelvanor::desk
