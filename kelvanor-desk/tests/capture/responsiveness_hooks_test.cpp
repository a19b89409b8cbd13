// The tracker hears of the person's input in any window and of the main window's frames: input
// opens the interaction window that deferred work yields to, and only a main-window frame opens
// the next pacing slot.

#include <gtest/gtest.h>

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

    // A step used this frame: another window's frame keeps it used, the main window's clears it.
    tracker->record_step_cost(application::StepKind::commit, std::chrono::microseconds(10));
    ASSERT_TRUE(tracker->ui_step_used.load());
    test_app.window(other).refresh();
    test_app.draw(other);
    EXPECT_TRUE(tracker->ui_step_used.load());
    test_app.window(main).refresh();
    test_app.draw(main);
    EXPECT_FALSE(tracker->ui_step_used.load());
    EXPECT_EQ(tracker->ui_work_this_frame_us.load(), 0U);
}

// Every window's drawn frame is sampled: its processor time lands in the next slot, the
// submission part alone beside it, never more than the whole.
TEST(ResponsivenessHooks, EveryWindowsFrameIsSampled) {
    kui::TestApp test_app;
    const auto open = [&] {
        return test_app.open_window<Blank>(
            {200, 100}, [](kui::Window&, kui::Context<Blank>&) { return Blank{}; });
    };
    const kui::WindowHandle main = open();
    const kui::WindowHandle other = open();
    auto tracker = application::Responsiveness::create();
    install_responsiveness_hooks(test_app.app(), tracker, main);
    const std::uint64_t before = tracker->frame_count.load();
    for (const kui::WindowHandle window : {main, other, main}) {
        test_app.window(window).refresh();
        test_app.draw(window);
    }
    EXPECT_EQ(tracker->frame_count.load() - before, 3U);
    for (std::uint64_t frame = before; frame < before + 3; ++frame) {
        const std::size_t slot = frame % application::frame_sample_slots;
        EXPECT_LE(tracker->submission_cpu_us[slot].load(), tracker->frame_cpu_us[slot].load());
    }
}

}  // namespace
}  // namespace kelvanor::desk
