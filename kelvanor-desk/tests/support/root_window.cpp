#include "support/root_window.hpp"

#include "orsolt-ui/init.hpp"

#include "ui-framework/window_options.hpp"

namespace kelvanor::desk::testing {

namespace {

kui::WindowHandle open_root_window(kui::App& app, kui::Size size) {
    orsolt::ui::init(app);
    kui::WindowOptions options;
    options.size = size;
    return *app.open_window(options, [](kui::Window& w, kui::App& a) {
        return kui::to_any_view(orsolt::ui::Root::make(kui::AnyView(), w, a));
    });
}

}  // namespace

RootWindow::RootWindow(kui::Size size)
    : app(test_app.app()), handle(open_root_window(app, size)), window(test_app.window(handle)) {
    // The first frame gives the window the theme's rem size.
    test_app.draw(handle);
}

const kui::Window::AccessNode* RootWindow::node(kui::AccessRole role, std::string_view label) {
    test_app.draw(handle);
    for (const auto& node : window.access_nodes()) {
        if (node.info.role == role && node.info.label.view() == label)
            return &node;
    }
    return nullptr;
}

bool RootWindow::click(std::string_view label) {
    const kui::Window::AccessNode* node = button(label);
    if (!node)
        return false;
    kui::Point centre{node->bounds.origin.x + node->bounds.size.width / 2,
                      node->bounds.origin.y + node->bounds.size.height / 2};
    test_app.simulate_mouse_down(handle, centre);
    test_app.simulate_mouse_up(handle, centre);
    return true;
}

}  // namespace kelvanor::desk::testing
