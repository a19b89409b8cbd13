#pragma once
// The default key bindings of the kit's components, one routine per key context. Each registers
// its bindings in one batch, in a fixed order; the kit's initialisation calls them once.

#include "ui-framework/app.hpp"

namespace orsolt::ui {

// "Root": tab and shift-tab move through the window's tab stops; secondary-c copies.
void init_root_bindings(kui::App& app);
// "Combobox", "Select" and "List": up, down, enter, secondary-enter and escape.
void init_combobox_bindings(kui::App& app);
void init_select_bindings(kui::App& app);
void init_list_bindings(kui::App& app);
// "Input": the text input's 44 keystrokes; then "NumberInput": up and down step the number.
void init_input_bindings(kui::App& app);
void init_number_input_bindings(kui::App& app);
// "PopupMenu": enter, escape and the four arrows.
void init_popup_menu_bindings(kui::App& app);

}  // namespace orsolt::ui
