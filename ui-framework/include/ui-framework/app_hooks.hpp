#pragma once
// App-wide hooks, set as a global of the app: one runs for every user input a window receives
// (mouse, wheel, pinch and keys), two after any window has drawn a frame (the second with the
// processor time the frame took), and one after each UI step (a turn of the UI thread's loop
// that ran the foreground work and timers ready at its start) with its start and duration. They
// observe and must not update entities.

#include <chrono>
#include <functional>

#include "ui-framework/app.hpp"

namespace kui {

struct AppHooks {
    std::function<void(App&)> input;
    std::function<void(App&, WindowHandle)> frame;
    // Construction: building the frame's scene and everything after its submission up to this
    // call; submission: handing the scene to the platform to show.
    std::function<void(App&, WindowHandle, std::chrono::nanoseconds construction,
                       std::chrono::nanoseconds submission)>
        frame_timing;
    std::function<void(App&, Instant start, Duration duration)> step_timing;
};

inline void run_input_hook(App& app) {
    if (const auto* hooks = app.try_global<AppHooks>(); hooks && hooks->input)
        hooks->input(app);
}

inline void run_frame_hook(App& app, WindowHandle window) {
    if (const auto* hooks = app.try_global<AppHooks>(); hooks && hooks->frame)
        hooks->frame(app, window);
}

inline void run_frame_timing_hook(App& app, WindowHandle window,
                                  std::chrono::nanoseconds construction,
                                  std::chrono::nanoseconds submission) {
    if (const auto* hooks = app.try_global<AppHooks>(); hooks && hooks->frame_timing)
        hooks->frame_timing(app, window, construction, submission);
}

inline void run_step_timing_hook(App& app, Instant start, Duration duration) {
    if (const auto* hooks = app.try_global<AppHooks>(); hooks && hooks->step_timing)
        hooks->step_timing(app, start, duration);
}

// One UI step: the foreground work and timers ready now, run and timed on the steady clock
// (whatever clock the timers follow); the step hook hears of it when anything ran. Returns
// whether anything ran.
bool run_ui_step(App& app);

}  // namespace kui
