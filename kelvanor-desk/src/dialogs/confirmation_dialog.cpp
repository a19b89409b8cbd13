#include "kelvanor-desk/dialogs/confirmation_dialog.hpp"

#include <memory>

#include "orsolt-ui/dialog/alert_dialog.hpp"
#include "orsolt-ui/root/root.hpp"

namespace kelvanor::desk {

void open_confirmation(Confirmation confirmation, kui::Window& window, kui::App& app) {
    auto held = std::make_shared<const Confirmation>(std::move(confirmation));
    orsolt::ui::Root::update(
        window, app,
        [held](orsolt::ui::Root& root, kui::Window& w, kui::Context<orsolt::ui::Root>& cx) {
            root.open_dialog(
                [held](orsolt::ui::Dialog, kui::Window& win, kui::App& a) {
                    orsolt::ui::DialogButtonProps buttons;
                    if (held->confirm_label)
                        buttons = orsolt::ui::DialogButtonProps().ok_label(
                            kui::SharedString(*held->confirm_label));
                    return orsolt::ui::AlertDialog::make()
                        .title(kui::SharedString(held->title))
                        .description(kui::SharedString(held->question))
                        .button_props(std::move(buttons)
                                          .cancel_label(kui::SharedString("Cancel"))
                                          .with_cancel(true)
                                          .on_ok([held](const kui::ClickEvent&, kui::Window& ww,
                                                        kui::App& aa) {
                                              held->on_confirm(ww, aa);
                                              return true;
                                          }))
                        .into_dialog(win, a);
                },
                w, cx);
        });
}

}  // namespace kelvanor::desk
