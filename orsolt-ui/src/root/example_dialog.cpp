// The gallery's example dialog: a short confirmation with both footer buttons.

#include "orsolt-ui/dialog/alert_dialog.hpp"
#include "orsolt-ui/root/root.hpp"

namespace orsolt::ui {

void Root::open_example_dialog(kui::Window& window, kui::App& app) {
    Root::update(window, app, [](Root& root, kui::Window& w, kui::Context<Root>& cx) {
        root.open_dialog(
            [](Dialog, kui::Window& win, kui::App& a) {
                return AlertDialog::make()
                    .title("Example dialog")
                    .description(
                        "Form controls, focus restoration, and actions share one "
                        "surface.")
                    .button_props(DialogButtonProps().with_cancel(true))
                    .into_dialog(win, a);
            },
            w, cx);
    });
}

}  // namespace orsolt::ui
