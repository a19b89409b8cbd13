// A deferred UI step takes one frame of the main window while the window draws; a window that
// has stopped drawing holds it back no longer than the pause after the step before.

#include "kelvanor-desk-model/state/ui_step_admission.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using application::Responsiveness;
using application::StepKind;

// A record created long enough ago that the first moments after start no longer count as the
// person's interaction.
std::shared_ptr<Responsiveness> settled_tracker() {
    auto tracker = std::make_shared<Responsiveness>(std::chrono::steady_clock::now() - 10s);
    tracker->set_assistant_access(true);
    return tracker;
}

// The main window began its last frame this long ago.
void last_main_frame(Responsiveness& tracker, std::chrono::microseconds ago) {
    tracker.last_main_frame_us = tracker.now_us() - static_cast<std::uint64_t>(ago.count());
}

TEST(UiStepAdmission, OneStepAFrameWhileTheMainWindowDraws) {
    kui::TestApp test;
    for (const StepWork work : {StepWork::background, StepWork::assistant}) {
        auto tracker = settled_tracker();
        tracker->note_main_window_frame();
        EXPECT_TRUE(ui_step_allowed(test.app(), *tracker, work));
        tracker->record_step_cost(StepKind::commit, 0ns);
        std::this_thread::sleep_for(1ms);  // past the pause after the step
        last_main_frame(*tracker, 1ms);
        EXPECT_FALSE(ui_step_allowed(test.app(), *tracker, work)) << "this frame's step is taken";
        tracker->note_main_window_frame();
        EXPECT_TRUE(ui_step_allowed(test.app(), *tracker, work)) << "the next frame's step";

        // The window has drawn nothing for longer than two frames: only the pause holds the
        // next step back.
        tracker->record_step_cost(StepKind::commit, 0ns);
        std::this_thread::sleep_for(1ms);
        last_main_frame(*tracker, 40ms);
        EXPECT_TRUE(ui_step_allowed(test.app(), *tracker, work));
        tracker->record_step_cost(StepKind::commit, 50ms);
        EXPECT_FALSE(ui_step_allowed(test.app(), *tracker, work)) << "the pause after a step";
    }
}

TEST(UiStepAdmission, AWindowThatNeverDrewHoldsNoStepForAFrame) {
    kui::TestApp test;
    auto tracker = settled_tracker();
    tracker->record_step_cost(StepKind::preparation, 0ns);
    std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(ui_step_allowed(test.app(), *tracker, StepWork::background));
    tracker->set_assistant_access(false);
    EXPECT_FALSE(ui_step_allowed(test.app(), *tracker, StepWork::assistant))
        << "the assistant's work still waits for access";
    EXPECT_TRUE(ui_step_allowed(test.app(), *tracker, StepWork::background));
}

}  // namespace
}  // namespace kelvanor::desk
