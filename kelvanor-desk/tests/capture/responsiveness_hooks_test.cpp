// The tracker hears of the person's input in any window and of the main window's frames: input
// opens the interaction window that deferred work yields to, and only a main-window frame opens
// the next pacing slot.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kelvanor-desk/capture/responsiveness_hooks.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) {
        return kui::into_any(kui::div().size_full());
    }
};

TEST(ResponsivenessHooks, InputMarksAnInteractionAndMainWindowFramesOpenTheNextStep) {
    kui::TestApp test_app;
    const auto open = [&] {
        return test_app.open_window<Blank>(
            {200, 100}, [](kui::Window&, kui::Context<Blank>&) { return Blank{}; });
    };
    const kui::WindowHandle main = open();
    const kui::WindowHandle other = open();
    auto tracker = application::Responsiveness::create();
    install_responsiveness_hooks(test_app.app(), tracker, main);
    test_app.draw(main);
    test_app.draw(other);

    ASSERT_EQ(tracker->last_interaction_us.load(), 0U);
    const auto before_move = tracker->now_us();
    test_app.simulate_mouse_move(other, {20, 20});
    const auto after_move = tracker->last_interaction_us.load();
    EXPECT_GE(after_move, before_move);
    EXPECT_GT(after_move, 0U);
    EXPECT_TRUE(tracker->in_interaction(tracker->now_us()));
    (void)test_app.simulate_keystroke(main, "a");
    EXPECT_GE(tracker->last_interaction_us.load(), after_move);

    // A step used this frame: another window's frame keeps it used, the main window's clears it;
    // both are the last frame seen.
    tracker->record_step_cost(application::StepKind::commit, std::chrono::microseconds(10));
    ASSERT_TRUE(tracker->ui_step_used.load());
    const std::uint64_t main_frame = tracker->last_main_frame_us.load();
    const std::uint64_t before_other = tracker->now_us();
    test_app.window(other).refresh();
    test_app.draw(other);
    EXPECT_TRUE(tracker->ui_step_used.load());
    const std::uint64_t other_frame = tracker->last_frame_us.load();
    EXPECT_GE(other_frame, before_other);
    EXPECT_EQ(tracker->last_main_frame_us.load(), main_frame) << "not the main window's frame";
    test_app.window(main).refresh();
    test_app.draw(main);
    EXPECT_FALSE(tracker->ui_step_used.load());
    EXPECT_EQ(tracker->ui_work_this_frame_us.load(), 0U);
    EXPECT_GE(tracker->last_frame_us.load(), other_frame);
    EXPECT_EQ(tracker->last_main_frame_us.load(), tracker->last_frame_us.load());
}

// Each step the UI thread runs leaves one timing sample: when it ended and how long it took,
// in the next of the 256 slots, which wrap around.
TEST(ResponsivenessHooks, EveryUiStepLeavesATimingSample) {
    kui::TestApp test_app;
    const kui::WindowHandle main = test_app.open_window<Blank>(
        {200, 100}, [](kui::Window&, kui::Context<Blank>&) { return Blank{}; });
    auto tracker = application::Responsiveness::create();
    install_responsiveness_hooks(test_app.app(), tracker, main);
    test_app.run_until_parked();
    const std::uint64_t before = tracker->timing_sample_count.load();
    const std::uint64_t posted_at = tracker->now_us();
    test_app.app().foreground().post(
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(3)); });
    test_app.run_until_parked();
    ASSERT_EQ(tracker->timing_sample_count.load(), before + 1);
    const std::size_t slot = before % application::timing_sample_slots;
    const std::uint64_t duration = tracker->timing_sample_duration_us[slot].load();
    EXPECT_GE(duration, 3'000U);
    EXPECT_GE(tracker->timing_sample_end_us[slot].load(), posted_at + duration);
    EXPECT_LE(tracker->timing_sample_end_us[slot].load(), tracker->now_us());

    for (std::size_t step = 0; step < application::timing_sample_slots; ++step) {
        test_app.app().foreground().post([] {});
        test_app.run_until_parked();
    }
    EXPECT_EQ(tracker->timing_sample_count.load(), before + 1 + application::timing_sample_slots);
    EXPECT_LT(tracker->timing_sample_duration_us[slot].load(), 3'000U)
        << "the ring wrapped over the slow step";
}

}  // namespace
}  // namespace kelvanor::desk
