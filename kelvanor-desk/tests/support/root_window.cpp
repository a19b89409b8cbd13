#include "support/root_window.hpp"

#include "kelvanor-desk-model/assets/desktop_asset_source.hpp"
#include "orsolt-ui/init.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/window_options.hpp"

namespace kelvanor::desk::testing {

namespace {

// The window's view: empty but for the root's layers, appended as its last children as every
// window's view does.
struct LayersView {
    kui::AnyElement render(kui::Window& window, kui::Context<LayersView>& cx) {
        using orsolt::ui::Root;
        auto view = kui::div();
        view.relative_position().size_full();
        Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
};

kui::WindowHandle open_root_window(kui::App& app, kui::Size size) {
    orsolt::ui::init(app);
    // The program's icons and images, as the program gives them to its windows.
    app.set_asset_source(std::make_shared<DesktopAssetSource>());
    kui::WindowOptions options;
    options.size = size;
    return *app.open_window(options, [](kui::Window& w, kui::App& a) {
        return kui::to_any_view(
            orsolt::ui::Root::make(kui::to_any_view(a.new_entity_with(LayersView{})), w, a));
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
    click_at(centre);
    return true;
}

void RootWindow::click_at(kui::Point position) {
    test_app.simulate_mouse_down(handle, position);
    test_app.simulate_mouse_up(handle, position);
    settle();
}

void RootWindow::key(std::string_view keystroke) {
    settle();
    test_app.simulate_keystroke(handle, keystroke);
    settle();
}

void RootWindow::settle() {
    test_app.run_until_parked();
    test_app.draw(handle);
}

const kui::Window::AccessNode* RootWindow::dialog_panel() {
    test_app.draw(handle);
    const kui::Window::AccessNode* top = nullptr;
    for (const auto& node : window.access_nodes()) {
        if (node.info.role == kui::AccessRole::dialog)
            top = &node;  // later dialogs of the stack are drawn later
    }
    return top;
}

std::string RootWindow::dialog_title() {
    const kui::Window::AccessNode* panel = dialog_panel();
    if (!panel)
        return {};
    // The title is the first label inside the panel.
    const auto& nodes = window.access_nodes();
    std::vector<int> pending = panel->children;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const auto& node = nodes[static_cast<std::size_t>(pending[i])];
        if (node.info.role == kui::AccessRole::label)
            return std::string(node.info.label.view());
        pending.insert(pending.end(), node.children.begin(), node.children.end());
    }
    return {};
}

}  // namespace kelvanor::desk::testing
