#pragma once
// A headless app for tests: no platform windows, a clock that moves only when advanced, and
// explicit control over when queued work runs and when frames are drawn.

#include <functional>
#include <string_view>

#include "ui-framework/app.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kui {

struct TestAppOptions {
    // Real (Qt) windows, on whatever platform QT_QPA_PLATFORM names (offscreen in the tests),
    // so Qt's own input events can drive them.
    bool platform_windows = false;
};

class TestApp {
  public:
    TestApp();
    explicit TestApp(TestAppOptions options);
    App& app() { return app_; }
    operator App&() { return app_; }

    // Runs queued work, including results of background jobs as they arrive, until nothing is
    // queued and no background job is running. Timers fire only when the clock reaches them.
    void run_until_parked();
    // Moves the clock forward (in steps, so timers fire in order) and runs what becomes due.
    void advance_clock(Duration by);

    // Opens a headless window whose root is the view `make_root` creates.
    template <class T, class F>
    WindowHandle open_window(Size size, F&& make_root) {
        WindowOptions options;
        options.size = size;
        auto handle = app_.open_window(options, [&](Window& w, App& app) {
            Entity<T> root = app.new_entity<T>([&](Context<T>& cx) { return make_root(w, cx); });
            return to_any_view(root);
        });
        return *handle;
    }
    Window& window(WindowHandle handle);
    // Draws a frame of the window now.
    void draw(WindowHandle handle);
    // Moves the mouse and draws the frame that follows.
    void simulate_mouse_move(WindowHandle handle, Point position);
    void simulate_mouse_down(WindowHandle handle, Point position);
    void simulate_mouse_up(WindowHandle handle, Point position);
    // Sends a keystroke written as in key bindings ("secondary-c"; a bad text is a test bug and
    // stops the program) and draws the frame that follows; returns whether it was handled. A
    // printable key types its character into the focused input as a real key press does ("a",
    // "shift-a" types "A", "space"). A window that has not drawn a frame yet draws one first.
    bool simulate_keystroke(WindowHandle handle, std::string_view keystroke);

  private:
    App app_;
    // The left button is held between a simulated press and its release.
    bool mouse_down_ = false;
};

}  // namespace kui
