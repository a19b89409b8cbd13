// The caret's blink steps: timers on the UI thread's executor that hold only a weak handle to
// the input and act only while the epoch they were scheduled for is still the blinker's.

#include "orsolt-ui/input/input_state.hpp"

#include "ui-framework/app.hpp"

namespace orsolt::ui {

void BlinkCursor::start(kui::Context<InputState>& cx) {
    blink(epoch, cx);
}

void BlinkCursor::stop(kui::Context<InputState>& cx) {
    epoch = 0;
    // A stop during a pause must not leave the next start paused with no step to resume it.
    paused = false;
    cx.notify();
}

void BlinkCursor::pause(kui::Context<InputState>& cx) {
    visible = true;
    paused = true;
    cx.notify();
    ++epoch;
    schedule(pause_delay, epoch, true, cx);
}

void BlinkCursor::blink(std::size_t for_epoch, kui::Context<InputState>& cx) {
    if (paused || for_epoch != epoch) {
        visible = true;
        return;
    }
    visible = !visible;
    cx.notify();
    epoch = for_epoch + 1;
    schedule(blink_interval, epoch, false, cx);
}

void BlinkCursor::schedule(std::chrono::milliseconds delay, std::size_t for_epoch, bool resume,
                           kui::Context<InputState>& cx) {
    auto& foreground = cx.app().foreground();
    if (timer)
        foreground.cancel_timer(*timer);
    timer =
        foreground.post_after(delay, [weak = cx.weak_entity(), &app = cx.app(), for_epoch, resume] {
            (void)app.update(weak, [&](InputState& s, kui::Context<InputState>& c) {
                s.blink_cursor.timer.reset();
                if (resume)
                    s.blink_cursor.paused = false;
                s.blink_cursor.blink(for_epoch, c);
            });
        });
}

}  // namespace orsolt::ui
