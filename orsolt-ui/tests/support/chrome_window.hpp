#pragma once
// A real window (offscreen in the tests) whose first layer is the kit's Root, around a view that
// fills the window with the panel colour, draws what the test gives it and appends the sheet,
// dialog and notification layers, as an application window does.

#include "orsolt-ui/root/root.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

#include <functional>
#include <string>

namespace orsolt::ui::testing {

struct LayeredView {
    std::function<void(kui::Div&, kui::Window&, kui::App&)> content;
    kui::AnyElement render(kui::Window& window, kui::Context<LayeredView>& cx);
};

struct ChromeWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;

    // Initialises the kit and opens the window.
    explicit ChromeWindow(kui::Size size = {800, 600},
                          std::function<void(kui::Div&, kui::Window&, kui::App&)> content = {},
                          kui::WindowDecorations decorations = kui::WindowDecorations::server);

    kui::Window& window() { return test_app.window(handle); }
    const Root& root() { return Root::read(window(), app); }
    void with_root(const RootUpdate& update) { Root::update(window(), app, update); }
    void draw() { test_app.draw(handle); }
    // Runs what is queued and draws the frame that follows, as the event loop would.
    void settle();
    void press(kui::Point at, kui::MouseButton button = kui::MouseButton::left);
    void click(kui::Point at);
    bool key(const char* keystroke);
    // Saves the frame as PNG in the screenshots folder and returns its pixels.
    kui::FrameImage shoot(const std::string& name);
};

// The colour of a design token, for comparing pixels.
kui::Rgba token_rgba(const char* name);
// Whether a pixel has a colour, within 2 % per channel.
bool pixel_is(const kui::FrameImage& frame, int x, int y, kui::Rgba want);

}  // namespace orsolt::ui::testing
