// A window's settled place: one step a second after the last change of its geometry or display,
// whatever number of changes came before; a notice of nothing new leaves the waiting step alone.

#include "kelvanor-desk/components/window_chrome/window_change_debounce.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <chrono>
#include <limits>
#include <string>

#include "support/test_app.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

// Checks with a simulated clock when the step that follows window changes runs. The first test
// registers the debounce on the window and lets real resizes trigger it; the others hold the state
// themselves and send each notice by hand, so they can alter what was last seen in between. The
// fixture counts the steps and keeps the window size that the latest one saw.
struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

struct Settled {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle =
        test_app.open_window<Blank>({800, 600}, [](kui::Window&, auto&) { return Blank{}; });
    int steps = 0;
    kui::Size size_seen{};

    kui::Window& window() { return test_app.window(handle); }
    WindowChangeStep counting() {
        // The step holds a pointer to the fixture, so the fixture must stay in place for as long
        // as a step can still run.
        return [this](kui::Window& window, kui::App&) {
            ++steps;
            size_seen = window.viewport_size();
        };
    }
    void wait(kui::Duration by) {
        // Moving the clock makes timers due; the run after it carries out their work, so counts
        // are read only after both.
        test_app.advance_clock(by);
        test_app.run_until_parked();
    }
};

TEST(WindowChangeDebounce, ADragOfManyChangesRunsOneStepASecondAfterTheLast) {
    Settled s;
    debounce_window_changes(s.window(), s.counting());
    for (int step = 0; step < 10; ++step) {
        // The resizes come at 0, 300 and so on up to 2700 ms, the last one to a width of 890.
        // Three seconds pass in the loop, but never a full one between two changes.
        s.window().resize({800.0f + 10.0f * static_cast<float>(step), 600});
        s.wait(300ms);
    }
    EXPECT_EQ(s.steps, 0) << "every change restarts the wait";
    // The loop already waited 300 ms after the last resize, so this reaches 999 ms and the next
    // wait completes the second.
    s.wait(699ms);
    EXPECT_EQ(s.steps, 0);
    s.wait(1ms);
    EXPECT_EQ(s.steps, 1);
    EXPECT_EQ(s.size_seen, (kui::Size{890, 600})) << "the step sees the settled window";
    s.wait(5s);
    EXPECT_EQ(s.steps, 1);

    s.window().set_maximized(true);  // a change of mode alone
    s.wait(1s);
    EXPECT_EQ(s.steps, 2);
}

TEST(WindowChangeDebounce, TheFirstNoticeSchedulesAndAnUnchangedOneLeavesTheWaitRunning) {
    Settled s;
    WindowChangeDebounce state{.step = s.counting()};
    debounce_window_change(state, s.window(), s.app);
    ASSERT_TRUE(state.pending) << "nothing moved, and still the first notice schedules";
    s.wait(600ms);
    debounce_window_change(state, s.window(), s.app);  // same geometry, same display
    // 600 and 400 ms make up the second since the first notice. Had the second notice restarted
    // the wait, only 400 ms would have passed and no step would have run.
    s.wait(400ms);
    EXPECT_EQ(s.steps, 1) << "the first second was not restarted";
}

TEST(WindowChangeDebounce, AnotherDisplayOrAnUnreadableNumberCountsAsAChange) {
    Settled s;
    WindowChangeDebounce state{.step = s.counting()};
    debounce_window_change(state, s.window(), s.app);
    s.wait(1s);
    ASSERT_EQ(s.steps, 1);

    // Last seen on another display, with the same rectangle.
    state.display = kui::DisplayId{state.display ? state.display->value + 1 : 7};
    // The stored display now differs from the window's whether or not one was known, so only the
    // display can make this notice count as a change.
    debounce_window_change(state, s.window(), s.app);
    s.wait(1s);
    EXPECT_EQ(s.steps, 2);

    state.bounds->width = std::numeric_limits<float>::quiet_NaN();
    debounce_window_change(state, s.window(), s.app);
    // NaN compares unequal to everything, so if it stayed stored, every later notice would look
    // like a change and restart the wait.
    EXPECT_FALSE(std::isnan(state.bounds->width)) << "the window's own geometry is stored";
    s.wait(1s);
    EXPECT_EQ(s.steps, 3);
}

TEST(WindowChangeDebounce, AWindowClosedDuringTheWaitRunsNothingAndLogsTheFailedUpdate) {
    const auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    telemetry::set_module_log_sinks({ring});
    Settled s;
    WindowChangeDebounce state{.step = s.counting()};
    debounce_window_change(state, s.window(), s.app);
    s.app.close_window(s.handle);
    s.wait(2s);
    const auto records = ring->last_raw();
    // The sinks are reset before the checks because a failed ASSERT leaves the test at once and
    // would keep the ring installed for later tests.
    telemetry::set_module_log_sinks({});
    EXPECT_EQ(s.steps, 0);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].level, spdlog::level::err);
    // The view type depends on how spdlog is built, so the text is copied through its data and
    // size, which both forms offer.
    const auto text = [](spdlog::string_view_t view) {
        return std::string(view.data(), view.size());
    };
    EXPECT_EQ(text(records[0].logger_name), "kelvanor_desk::util");
    EXPECT_EQ(text(records[0].payload), "window not found");
}

}  // namespace
}  // namespace kelvanor::desk
