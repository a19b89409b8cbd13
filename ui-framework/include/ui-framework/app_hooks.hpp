#pragma once
// App-wide hooks, set as a global of the app: one runs for every user input a window receives
// (mouse, wheel, pinch and keys), the other after any window has drawn a frame. They observe and
// must not update entities.

#include <functional>

#include "ui-framework/app.hpp"

namespace kui {

struct AppHooks {
    std::function<void(App&)> input;
    std::function<void(App&, WindowHandle)> frame;
};

inline void run_input_hook(App& app) {
    if (const auto* hooks = app.try_global<AppHooks>(); hooks && hooks->input)
        hooks->input(app);
}

inline void run_frame_hook(App& app, WindowHandle window) {
    if (const auto* hooks = app.try_global<AppHooks>(); hooks && hooks->frame)
        hooks->frame(app, window);
}

}  // namespace kui
