#include "kelvanor-desk/components/window_chrome/window_change_debounce.hpp"

#include "kelvanor-desk-model/util/log_error.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/window_bounds.hpp"

namespace kelvanor::desk {
namespace {

WindowGeometry geometry_of(const kui::Window& window) {
    const WindowMode mode = window.is_fullscreen()  ? WindowMode::fullscreen
                            : window.is_maximized() ? WindowMode::maximized
                                                    : WindowMode::windowed;
    const kui::Bounds rect = window.screen_bounds().value_or(window.bounds());
    return {.mode = mode,
            .x = rect.origin.x,
            .y = rect.origin.y,
            .width = rect.size.width,
            .height = rect.size.height};
}

// Exact: a NaN differs from everything, itself included.
bool same_geometry(const WindowGeometry& a, const WindowGeometry& b) {
    return a.mode == b.mode && a.x == b.x && a.y == b.y && a.width == b.width &&
           a.height == b.height;
}

void reschedule(WindowChangeDebounce& state, const kui::Window& window, kui::App& app) {
    kui::App* owner = &app;
    state.pending = app.foreground().spawn(
        [owner, handle = window.handle(), step = state.step]() -> kui::Task<void> {
            co_await owner->foreground().timer(window_change_delay);
            // Run outside this task: the step may report a change that replaces it.
            owner->foreground().post(
                [owner, handle, step] { log_error(owner->update_window(handle, step)); });
        });
}

}  // namespace

void debounce_window_change(WindowChangeDebounce& state, kui::Window& window, kui::App& app) {
    const WindowGeometry geometry = geometry_of(window);
    if (!state.bounds || !same_geometry(*state.bounds, geometry)) {
        state.bounds = geometry;
        reschedule(state, window, app);
    }
    const std::optional<kui::DisplayId> display = window.display();
    if (display != state.display) {
        state.display = display;
        reschedule(state, window, app);
    }
}

void debounce_window_changes(kui::Window& window, WindowChangeStep step) {
    auto state =
        std::make_shared<WindowChangeDebounce>(WindowChangeDebounce{.step = std::move(step)});
    kui::observe_window_bounds(window, [state](kui::Window& changed, kui::App& app) {
        debounce_window_change(*state, changed, app);
    });
}

}  // namespace kelvanor::desk
