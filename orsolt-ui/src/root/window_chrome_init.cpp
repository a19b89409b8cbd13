/*
 * Sets up application-wide keyboard handling at start: key bindings tied to a key context, and the
 * global focus trap manager. Escape is bound twice, and the context decides between cancelling a
 * dialog and a sheet.
 */
#include "orsolt-ui/root/window_chrome_init.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/focus_trap/focus_trap.hpp"

#include "ui-framework/key_binding.hpp"

namespace orsolt::ui {

void init_window_chrome(kui::App& app) {
    app.bind_keys({
        kui::key_binding("tab", root::Tab{}, "Root"),
        kui::key_binding("shift-tab", root::TabPrev{}, "Root"),
        kui::key_binding("secondary-c", input::Copy{}, "Root"),
    });
    app.set_global(FocusTrapManager{});
    app.bind_keys({
        kui::key_binding("escape", dialog::CancelDialog{}, "Dialog"),
        kui::key_binding("enter", dialog::ConfirmDialog{}, "Dialog"),
        kui::key_binding("escape", ui::Cancel{}, "Sheet"),
    });
}

}  // namespace orsolt::ui
