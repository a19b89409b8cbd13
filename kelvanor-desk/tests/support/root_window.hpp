#pragma once
// A headless window whose first layer is the kit's Root, with helpers that find the drawn
// buttons by their accessible label and click them as a person would.

#include "orsolt-ui/root/root.hpp"

#include "support/test_app.hpp"

#include <string>
#include <string_view>

namespace kelvanor::desk::testing {

struct RootWindow {
    explicit RootWindow(kui::Size size = {1024, 768});

    kui::TestApp test_app;
    kui::App& app;
    kui::WindowHandle handle;
    kui::Window& window;

    const orsolt::ui::Root& root() { return orsolt::ui::Root::read(window, app); }
    std::size_t dialog_count() { return root().dialogs().size(); }
    // The element drawn with `role` and `label` in a new frame, or null.
    const kui::Window::AccessNode* node(kui::AccessRole role, std::string_view label);
    const kui::Window::AccessNode* button(std::string_view label) {
        return node(kui::AccessRole::button, label);
    }
    // Presses and releases the mouse on the button; false when no such button is drawn.
    bool click(std::string_view label);
    // Presses and releases the left button at `position`.
    void click_at(kui::Point position);
    void key(std::string_view keystroke);
    // Runs the work queued for later and draws a frame.
    void settle();
    // The top dialog's panel as drawn in a new frame, or null.
    const kui::Window::AccessNode* dialog_panel();
    // The text of the top dialog's title as drawn in a new frame; empty without a title.
    std::string dialog_title();
};

}  // namespace kelvanor::desk::testing
