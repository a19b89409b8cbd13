/*
 * Binds the "List" context's keys in one batch, with enter and secondary-enter sending the same
 * action type under different flags.
 */
#include "orsolt-ui/list/list_key_bindings.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"

#include "ui-framework/key_binding.hpp"

namespace orsolt::ui {

void list_init_key_bindings(kui::App& app) {
    // Keeps the type's own default for `secondary`, so that default decides what plain enter
    // sends.
    ui::Confirm plain;
    ui::Confirm secondary;
    secondary.secondary = true;
    app.bind_keys({
        kui::key_binding("escape", ui::Cancel{}, "List"),
        kui::key_binding("enter", plain, "List"),
        kui::key_binding("secondary-enter", secondary, "List"),
        kui::key_binding("up", ui::SelectUp{}, "List"),
        kui::key_binding("down", ui::SelectDown{}, "List"),
    });
}

}  // namespace orsolt::ui
