// The capture pump on the UI thread: once it has armed a window's capture it leaves the window
// alone for a first interval, so a frame the window draws anyway is the one captured, and only
// then asks it to redraw; the frame that follows answers the ticket.

#include "kelvanor-desk/capture/capture_pump.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "kelvanor-desk/capture/windows_catalog.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

struct Plain {
    kui::AnyElement render(kui::Window&, kui::Context<Plain>&) {
        auto root = kui::div();
        root.size_full().bg(kui::rgb(0x208040));
        return kui::into_any(std::move(root));
    }
};

struct PumpRig {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle window = test_app.open_window<Plain>(
        {160, 100}, [](kui::Window&, kui::Context<Plain>&) { return Plain{}; });
    std::shared_ptr<application::CaptureChannel> channel =
        std::make_shared<application::CaptureChannel>();
    std::shared_ptr<CapturePump> pump;

    PumpRig() {
        install_windows_catalog(app, window);
        pump = CapturePump::start(app, channel);
        test_app.draw(window);
    }

    application::CaptureTicket ticket() {
        auto tracker = application::Responsiveness::create();
        tracker->set_assistant_access(true);
        application::CaptureTicket made;
        made.window = *window_identity(app, window);
        made.deadline = application::CaptureClock::now() + 10s;
        made.snapshot_revision = 3;
        made.guard = std::make_shared<const application::CaptureGuard>(
            std::move(tracker), [](std::size_t) { return 1; }, std::array<std::uint64_t, 4>{});
        return made;
    }
};

TEST(CapturePump, AnArmedWindowIsAskedToRedrawOnlyAfterTheFirstInterval) {
    PumpRig rig;
    application::CaptureTicket ticket = rig.ticket();
    application::CaptureTicket queued = ticket;
    ASSERT_EQ(rig.channel->tickets.try_push(queued), application::PushResult::pushed);
    rig.channel->wake_pump();
    rig.test_app.run_until_parked();
    const auto status = ticket.status->try_pop();
    ASSERT_TRUE(status) << "the pump answered";
    ASSERT_TRUE(*status) << "armed";
    EXPECT_FALSE(rig.test_app.window(rig.window).needs_draw())
        << "no redraw at once: the window may draw a frame of its own first";

    // The pump watches on the UI thread's timers and counts the interval on the monotonic clock.
    for (int i = 0; i < 2000 && !rig.test_app.window(rig.window).needs_draw(); ++i) {
        std::this_thread::sleep_for(1ms);
        rig.test_app.advance_clock(capture_frame_watch_interval);
    }
    ASSERT_TRUE(rig.test_app.window(rig.window).needs_draw()) << "then it asks for a frame";
    rig.test_app.draw(rig.window);
    rig.test_app.run_until_parked();
    const auto frame = ticket.frame->try_pop();
    ASSERT_TRUE(frame && *frame) << "the frame drawn answers the ticket";
    EXPECT_EQ((*frame)->context_revision, 3U);
    EXPECT_GT((*frame)->width, 0U);
}

}  // namespace
}  // namespace kelvanor::desk
