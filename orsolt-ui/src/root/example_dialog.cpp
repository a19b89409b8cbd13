// The gallery's example dialog: a plain dialog with its title, one line of text, the close button
// and a closable backdrop, as a dialog has by default.

#include "orsolt-ui/root/root.hpp"

#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

Dialog gallery_example_dialog(Dialog dialog) {
    return std::move(dialog)
        .title("Example dialog")
        .child(kui::text("Form controls, focus restoration, and actions share one surface."));
}

void Root::open_example_dialog(kui::Window& window, kui::App& app) {
    Root::update(window, app, [](Root& root, kui::Window& w, kui::Context<Root>& cx) {
        root.open_dialog([](Dialog dialog, kui::Window&,
                            kui::App&) { return gallery_example_dialog(std::move(dialog)); },
                         w, cx);
    });
}

}  // namespace orsolt::ui
