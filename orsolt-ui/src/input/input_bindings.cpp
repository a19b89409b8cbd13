/*
 * Registers the default keys of the text inputs and number inputs with the app, each tied to a
 * context name. A binding only pairs a keystroke with an action value; the editing itself is done
 * by whatever handles that action. Keys that differ only in how they modify one action, such as
 * the three forms of enter, share an action type and set its flags.
 */
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/input/input_element.hpp"

#include "ui-framework/key_binding.hpp"

namespace orsolt::ui {

void init_input_bindings(kui::App& app) {
    // Shared by the whole first group, so these keys are bound under a single context name.
    constexpr const char* ctx = "Input";
    using kui::key_binding;
    // Shift with backspace or delete is bound to the plain action, so deleting still works while
    // Shift is held. Tab and shift-tab have their own inline actions, separate from the Indent and
    // Outdent of the bracket keys. Redo has two keys.
    app.bind_keys({
        key_binding("backspace", input::Backspace{}, ctx),
        key_binding("shift-backspace", input::Backspace{}, ctx),
        key_binding("delete", input::Delete{}, ctx),
        key_binding("shift-delete", input::Delete{}, ctx),
        key_binding("enter", input::Enter{}, ctx),
        key_binding(
            "shift-enter",
            [] {
                // The lambda is called on the spot, because the flag is set after default
                // construction. InputState::on_enter takes the same flag: with Shift, a multi-line
                // input breaks the line even when it is set to break lines only that way.
                input::Enter e;
                e.shift = true;
                return e;
            }(),
            ctx),
        key_binding(
            "secondary-enter",
            [] {
                // In on_enter this flag doesn't affect whether a line breaks; it is passed on in
                // the press_enter event so that subscribers can tell the two enters apart.
                input::Enter e;
                e.secondary = true;
                return e;
            }(),
            ctx),
        key_binding("escape", input::Escape{}, ctx),
        key_binding("up", input::MoveUp{}, ctx),
        key_binding("down", input::MoveDown{}, ctx),
        key_binding("left", input::MoveLeft{}, ctx),
        key_binding("right", input::MoveRight{}, ctx),
        key_binding("pageup", input::MovePageUp{}, ctx),
        key_binding("pagedown", input::MovePageDown{}, ctx),
        key_binding("tab", input::IndentInline{}, ctx),
        key_binding("shift-tab", input::OutdentInline{}, ctx),
        key_binding("secondary-]", input::Indent{}, ctx),
        key_binding("secondary-[", input::Outdent{}, ctx),
        key_binding("shift-left", ui::SelectLeft{}, ctx),
        key_binding("shift-right", ui::SelectRight{}, ctx),
        key_binding("shift-up", ui::SelectUp{}, ctx),
        key_binding("shift-down", ui::SelectDown{}, ctx),
        key_binding("home", input::MoveHome{}, ctx),
        key_binding("end", input::MoveEnd{}, ctx),
        key_binding("shift-home", input::SelectToStartOfLine{}, ctx),
        key_binding("shift-end", input::SelectToEndOfLine{}, ctx),
        key_binding("secondary-a", input::SelectAll{}, ctx),
        key_binding("secondary-c", input::Copy{}, ctx),
        key_binding("secondary-x", input::Cut{}, ctx),
        key_binding("secondary-v", input::Paste{}, ctx),
        key_binding("secondary-z", input::Undo{}, ctx),
        key_binding("secondary-shift-z", input::Redo{}, ctx),
        key_binding("secondary-f", input::Search{}, ctx),
        key_binding("ctrl-backspace", input::DeleteToPreviousWordStart{}, ctx),
        key_binding("ctrl-delete", input::DeleteToNextWordEnd{}, ctx),
        key_binding("ctrl-shift-left", input::SelectToPreviousWordStart{}, ctx),
        key_binding("ctrl-shift-right", input::SelectToNextWordEnd{}, ctx),
        key_binding("ctrl-left", input::MoveToPreviousWord{}, ctx),
        key_binding("ctrl-right", input::MoveToNextWord{}, ctx),
        key_binding("ctrl-home", input::MoveToStart{}, ctx),
        key_binding("ctrl-end", input::MoveToEnd{}, ctx),
        key_binding("ctrl-shift-home", input::SelectToStart{}, ctx),
        key_binding("ctrl-shift-end", input::SelectToEnd{}, ctx),
        key_binding("ctrl-y", input::Redo{}, ctx),
    });
    // The same two keys are bound to MoveUp and MoveDown under "Input". The separate context name
    // is what lets them mean a step up or down in a number input.
    app.bind_keys({
        key_binding("up", number_input::Increment{}, "NumberInput"),
        key_binding("down", number_input::Decrement{}, "NumberInput"),
    });
}

}  // namespace orsolt::ui
