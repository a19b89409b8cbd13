/*
 * Fills the app's key map with one batch of bindings per key context, so one keystroke can send
 * different actions depending on the context it is bound under. Each init function passes its
 * batch to `bind_keys`, and the context name in a binding is what ties it to a widget. Two small
 * helpers build the actions that carry flags, and the combobox and select share one list of
 * bindings. The input's init also registers the number input's keys.
 */
#include "orsolt-ui/key_bindings/kit_key_bindings.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"

#include "ui-framework/key_binding.hpp"

namespace orsolt::ui {

namespace {

// Enter and secondary-enter send the same action type; a handler tells them apart only by this
// flag, which is false for the first and true for the second.
ui::Confirm confirm_action(bool secondary) {
    ui::Confirm action;
    action.secondary = secondary;
    return action;
}

// The input binds three of the four flag pairs: enter gives (false, false), shift-enter (false,
// true) and secondary-enter (true, false).
input::Enter enter_action(bool secondary, bool shift) {
    input::Enter action;
    action.secondary = secondary;
    action.shift = shift;
    return action;
}

// Up, down, confirm (plain and secondary) and cancel: the keys of every list-like popup.
std::vector<kui::KeyBinding> list_like_bindings(std::string_view context) {
    // The callers pass string literals, whose storage lasts as long as the program, so the
    // `context` view stays valid whatever a binding keeps of it.
    return {
        kui::key_binding("up", ui::SelectUp{}, context),
        kui::key_binding("down", ui::SelectDown{}, context),
        kui::key_binding("enter", confirm_action(false), context),
        kui::key_binding("secondary-enter", confirm_action(true), context),
        kui::key_binding("escape", ui::Cancel{}, context),
    };
}

}  // namespace

// These three keystrokes are bound again under "Input", where tab and shift-tab send the indent
// actions instead. Check both contexts when changing one of them.
void init_root_bindings(kui::App& app) {
    app.bind_keys({
        kui::key_binding("tab", root::Tab{}, "Root"),
        kui::key_binding("shift-tab", root::TabPrev{}, "Root"),
        kui::key_binding("secondary-c", input::Copy{}, "Root"),
    });
}

void init_combobox_bindings(kui::App& app) {
    app.bind_keys(list_like_bindings("Combobox"));
}

void init_select_bindings(kui::App& app) {
    app.bind_keys(list_like_bindings("Select"));
}

// Same five keys and actions as `list_like_bindings`. `list_init_key_bindings` binds these pairs
// for "List" too, so a change to the list's keys concerns both functions.
void init_list_bindings(kui::App& app) {
    app.bind_keys({
        kui::key_binding("escape", ui::Cancel{}, "List"),
        kui::key_binding("enter", confirm_action(false), "List"),
        kui::key_binding("secondary-enter", confirm_action(true), "List"),
        kui::key_binding("up", ui::SelectUp{}, "List"),
        kui::key_binding("down", ui::SelectDown{}, "List"),
    });
}

// Some actions have two keys: backspace and delete work with or without shift, and redo answers to
// both secondary-shift-z and ctrl-y. The shift-arrow keys send the shared `ui::Select...` actions,
// so `SelectUp` comes from shift-up here but from plain up in the list contexts.
void init_input_bindings(kui::App& app) {
    constexpr std::string_view c = "Input";
    app.bind_keys({
        kui::key_binding("backspace", input::Backspace{}, c),
        kui::key_binding("shift-backspace", input::Backspace{}, c),
        kui::key_binding("delete", input::Delete{}, c),
        kui::key_binding("shift-delete", input::Delete{}, c),
        kui::key_binding("enter", enter_action(false, false), c),
        kui::key_binding("shift-enter", enter_action(false, true), c),
        kui::key_binding("secondary-enter", enter_action(true, false), c),
        kui::key_binding("escape", input::Escape{}, c),
        kui::key_binding("up", input::MoveUp{}, c),
        kui::key_binding("down", input::MoveDown{}, c),
        kui::key_binding("left", input::MoveLeft{}, c),
        kui::key_binding("right", input::MoveRight{}, c),
        kui::key_binding("pageup", input::MovePageUp{}, c),
        kui::key_binding("pagedown", input::MovePageDown{}, c),
        kui::key_binding("tab", input::IndentInline{}, c),
        kui::key_binding("shift-tab", input::OutdentInline{}, c),
        kui::key_binding("secondary-]", input::Indent{}, c),
        kui::key_binding("secondary-[", input::Outdent{}, c),
        kui::key_binding("shift-left", ui::SelectLeft{}, c),
        kui::key_binding("shift-right", ui::SelectRight{}, c),
        kui::key_binding("shift-up", ui::SelectUp{}, c),
        kui::key_binding("shift-down", ui::SelectDown{}, c),
        kui::key_binding("home", input::MoveHome{}, c),
        kui::key_binding("end", input::MoveEnd{}, c),
        kui::key_binding("shift-home", input::SelectToStartOfLine{}, c),
        kui::key_binding("shift-end", input::SelectToEndOfLine{}, c),
        kui::key_binding("secondary-a", input::SelectAll{}, c),
        kui::key_binding("secondary-c", input::Copy{}, c),
        kui::key_binding("secondary-x", input::Cut{}, c),
        kui::key_binding("secondary-v", input::Paste{}, c),
        kui::key_binding("secondary-z", input::Undo{}, c),
        kui::key_binding("secondary-shift-z", input::Redo{}, c),
        kui::key_binding("secondary-f", input::Search{}, c),
        kui::key_binding("ctrl-backspace", input::DeleteToPreviousWordStart{}, c),
        kui::key_binding("ctrl-delete", input::DeleteToNextWordEnd{}, c),
        kui::key_binding("ctrl-shift-left", input::SelectToPreviousWordStart{}, c),
        kui::key_binding("ctrl-shift-right", input::SelectToNextWordEnd{}, c),
        kui::key_binding("ctrl-left", input::MoveToPreviousWord{}, c),
        kui::key_binding("ctrl-right", input::MoveToNextWord{}, c),
        kui::key_binding("ctrl-home", input::MoveToStart{}, c),
        kui::key_binding("ctrl-end", input::MoveToEnd{}, c),
        kui::key_binding("ctrl-shift-home", input::SelectToStart{}, c),
        kui::key_binding("ctrl-shift-end", input::SelectToEnd{}, c),
        kui::key_binding("ctrl-y", input::Redo{}, c),
    });
    // Callers of this function get the number input's keys as well; also calling
    // `init_number_input_bindings` directly would hand the same two bindings over twice.
    init_number_input_bindings(app);
}

// Up and down are bound under "Input" too, to caret moves; the separate context name is what gives
// them the stepping actions.
void init_number_input_bindings(kui::App& app) {
    app.bind_keys({
        kui::key_binding("up", number_input::Increment{}, "NumberInput"),
        kui::key_binding("down", number_input::Decrement{}, "NumberInput"),
    });
}

// Written out rather than taken from `list_like_bindings`, because the set differs: left and right
// are added and there is no secondary-enter, so a confirm bound here carries `secondary` false.
void init_popup_menu_bindings(kui::App& app) {
    app.bind_keys({
        kui::key_binding("enter", confirm_action(false), "PopupMenu"),
        kui::key_binding("escape", ui::Cancel{}, "PopupMenu"),
        kui::key_binding("up", ui::SelectUp{}, "PopupMenu"),
        kui::key_binding("down", ui::SelectDown{}, "PopupMenu"),
        kui::key_binding("left", ui::SelectLeft{}, "PopupMenu"),
        kui::key_binding("right", ui::SelectRight{}, "PopupMenu"),
    });
}

}  // namespace orsolt::ui
