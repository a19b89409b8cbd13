// A drag held still sends no input events; the steps that ask whether they may run count it as
// interaction, so expensive deferred work waits while the person drags.

#include "kelvanor-desk-model/state/input_under_way.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

struct Dragged {
    int id = 1;
};

// A window with one draggable box at its top left.
struct DragSource {
    kui::AnyElement render(kui::Window&, kui::Context<DragSource>&) {
        return kui::into_any(
            kui::div()
                .id("box")
                .size(kui::px(50))
                .on_drag(Dragged{}, [](const Dragged&, kui::Point, kui::Window&, kui::App& app) {
                    return kui::to_any_view(app.new_entity_with(DragSource{}));
                }));
    }
};

// The pacing record after an expensive step, once its yield and the interaction window of the
// last input have passed.
std::shared_ptr<application::Responsiveness> after_an_expensive_step() {
    auto tracker = application::Responsiveness::create();
    tracker->record_step_cost(application::StepKind::preparation, 20ms);
    std::this_thread::sleep_for(200ms);
    tracker->note_main_window_frame();
    return tracker;
}

TEST(InputUnderWay, AnExpensiveStepWaitsWhileADragIsHeldStill) {
    kui::TestApp test;
    const auto window = test.open_window<DragSource>(
        {200, 200}, [](kui::Window&, kui::Context<DragSource>&) { return DragSource{}; });
    test.draw(window);

    auto idle = after_an_expensive_step();
    note_input_under_way(test.app(), *idle);
    EXPECT_TRUE(idle->background_step_allowed()) << "no drag: the person is idle";

    test.simulate_mouse_down(window, {10, 10});
    test.simulate_mouse_move(window, {40, 30});
    ASSERT_TRUE(test.app().has_active_drag());
    auto dragging = after_an_expensive_step();
    note_input_under_way(test.app(), *dragging);
    EXPECT_FALSE(dragging->background_step_allowed()) << "the drag held still is interaction";
    test.simulate_mouse_up(window, {40, 30});
}

}  // namespace
}  // namespace kelvanor::desk
