/*
 * Drives a window with the kit's Root for tests. The constructor initialises the kit, opens the
 * window and draws once, so that input has a laid-out frame to land on. The input methods send
 * their events and then settle, which runs queued work and draws again, so a test can look at the
 * result straight after the call.
 */
#include "support/chrome_window.hpp"
#include "support/kit_screen.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"

#include "ui-framework/window_options.hpp"

#include <cmath>
#include <filesystem>

namespace orsolt::ui::testing {

kui::AnyElement LayeredView::render(kui::Window& window, kui::Context<LayeredView>& cx) {
    auto view = kui::div();
    view.relative_position().size_full().bg(design::design_color("panel"));
    // An empty function is allowed and leaves just the panel colour.
    if (content)
        content(view, window, cx.app());
    // Appended after the content, so that the layers lie above it.
    Root::append_layers(view, window, cx.app());
    return kui::into_any(std::move(view));
}

ChromeWindow::ChromeWindow(kui::Size size,
                           std::function<void(kui::Div&, kui::Window&, kui::App&)> content,
                           kui::WindowDecorations decorations) {
    init(app);
    kui::WindowOptions options;
    options.size = size;
    options.decorations = decorations;
    handle = *app.open_window(options, [&](kui::Window& w, kui::App& a) {
        // The content is moved out of the constructor's parameter, so this callback can build the
        // view only once.
        auto view = a.new_entity_with(LayeredView{std::move(content)});
        return kui::to_any_view(Root::make(kui::to_any_view(view), w, a));
    });
    draw();
}

void ChromeWindow::settle() {
    test_app.run_until_parked();
    draw();
}

// Sends the events straight to the window and takes any button, whereas click goes through the
// test app. The move comes first so that the pointer is already at the spot when the button goes
// down.
void ChromeWindow::press(kui::Point at, kui::MouseButton button) {
    kui::MouseMoveEvent move;
    move.position = at;
    window().dispatch_mouse_move(move);
    kui::MouseDownEvent down;
    down.button = button;
    down.position = at;
    window().dispatch_mouse_down(down);
    kui::MouseUpEvent up;
    up.button = button;
    up.position = at;
    window().dispatch_mouse_up(up);
    settle();
}

void ChromeWindow::click(kui::Point at) {
    test_app.simulate_mouse_move(handle, at);
    test_app.simulate_mouse_down(handle, at);
    test_app.simulate_mouse_up(handle, at);
    settle();
}

bool ChromeWindow::key(const char* keystroke) {
    // The result is kept from before settling, which runs further work.
    bool handled = test_app.simulate_keystroke(handle, keystroke);
    settle();
    return handled;
}

kui::FrameImage ChromeWindow::shoot(const std::string& name) {
    // Draws first, so that the saved image and the returned pixels show the current state.
    draw();
    save_screenshot(window(), app, name);
    return window().capture_frame(app);
}

kui::Rgba token_rgba(const char* name) {
    return kui::to_rgba(design::design_color(name));
}

// Alpha is ignored. A channel of 0.50 matches 0.51 but not 0.53.
bool pixel_is(const kui::FrameImage& frame, int x, int y, kui::Rgba want) {
    kui::Rgba got = frame.pixel(x, y);
    return std::abs(got.r - want.r) <= 0.02f && std::abs(got.g - want.g) <= 0.02f &&
           std::abs(got.b - want.b) <= 0.02f;
}

}  // namespace orsolt::ui::testing
