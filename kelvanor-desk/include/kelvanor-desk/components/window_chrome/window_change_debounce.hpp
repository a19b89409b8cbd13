#pragma once
// A window's owner acts on the window's final place after the user has finished moving or
// resizing it, not on every step of the drag: every change of the window's geometry or display
// restarts one step that runs a second after the last change.

#include <functional>
#include <memory>
#include <optional>

#include "ui-framework/clock.hpp"
#include "ui-framework/task.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

inline constexpr kui::Duration window_change_delay = std::chrono::seconds(1);

enum class WindowMode { windowed, maximized, fullscreen };

// The window's mode and its rectangle on the desktop (its content area for a window without a
// platform window).
struct WindowGeometry {
    WindowMode mode = WindowMode::windowed;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// What the owner does with the settled window, run in that window.
using WindowChangeStep = std::function<void(kui::Window&, kui::App&)>;

// One per owning window: the last seen geometry and display, and the step waiting to run.
struct WindowChangeDebounce {
    WindowChangeStep step;
    std::optional<WindowGeometry> bounds{};
    std::optional<kui::DisplayId> display{};
    // Replacing it drops, and so cancels, the step that waited.
    std::optional<kui::Task<void>> pending{};
};

// Called on every notice of a change: a new geometry (exact comparison, so a NaN always counts as
// new) or another display restarts the wait; the same geometry and display leave a waiting step
// alone. The first notice always schedules the step. A window gone when the wait ends is logged
// with the failed update's text.
void debounce_window_change(WindowChangeDebounce& state, kui::Window& window, kui::App& app);

// Routes every change the window reports through a debounce of its own, running `step`.
void debounce_window_changes(kui::Window& window, WindowChangeStep step);

}  // namespace kelvanor::desk
