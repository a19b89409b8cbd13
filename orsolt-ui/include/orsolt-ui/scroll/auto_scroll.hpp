#pragma once
// Scrolling by itself while a drag selection sits near the top or bottom edge of a view: the
// deeper the pointer is in the 16 px edge zone (up to 96 px), the faster it scrolls, from 12 to
// 64 px every 16 ms. The owner calls auto_scroll_update on each pointer move of the drag and
// auto_scroll_stop on release; a ticking task calls the owner's
//   bool auto_scroll_tick(float speed, kui::Context<T>&)
// every 16 ms while the pointer stays in a zone.

#include "ui-framework/context.hpp"
#include "ui-framework/task.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace orsolt::ui {

struct AutoScrollState {
    std::int32_t active = 0;
    // Added to the owner's vertical offset each tick; positive brings earlier lines into view.
    float speed = 0;
};

inline constexpr std::chrono::milliseconds auto_scroll_tick_period{16};

// The speed for a pointer at `pointer_y` over a box from `box_top`, `box_height` high, or
// nothing between the two zones. The bottom zone is tested first.
std::optional<float> auto_scroll_speed(float pointer_y, float box_top, float box_height, float rem);

// Ends scrolling: inactive, and the task in the slot dropped (which cancels it).
void auto_scroll_stop(AutoScrollState& state, kui::Task<>& slot);

template <class T>
void auto_scroll_update(const std::shared_ptr<AutoScrollState>& state, kui::Task<>& slot,
                        kui::Context<T>& owner, float pointer_y, float box_top, float box_height,
                        float rem) {
    std::optional<float> speed = auto_scroll_speed(pointer_y, box_top, box_height, rem);
    if (!speed) {
        auto_scroll_stop(*state, slot);
        return;
    }
    state->active = 1;
    state->speed = *speed;
    if (slot.valid())
        return;  // the running task reads the new speed at its next tick
    kui::App* app = &owner.app();
    auto weak = owner.weak_entity();
    slot = app->foreground().spawn([state, weak, app]() -> kui::Task<> {
        for (;;) {
            co_await app->foreground().timer(auto_scroll_tick_period);
            if (state->active != 1)
                co_return;
            float now_speed = state->speed;
            auto ticked = app->update(weak, [now_speed](T& self, kui::Context<T>& cx) {
                return self.auto_scroll_tick(now_speed, cx);
            });
            if (!ticked || !*ticked)
                co_return;  // the owner is gone or asked to stop
        }
    });
}

}  // namespace orsolt::ui
