/*
 * Registers a fixed list of action types with the application, in one function that takes the
 * kui::App and returns nothing. The types come from five namespaces, and the calls are grouped in
 * that order: ui, input, number_input, root and dialog. Each call passes its action as a template
 * argument only, so no action object is made here. No key is bound here either; this step only
 * makes the types known to the app.
 */
#include "orsolt-ui/actions/kit_actions.hpp"

#include "ui-framework/key_binding.hpp"

namespace orsolt::ui {

// The type between the angle brackets is all that differs from call to call. A new action
// therefore needs a line of its own to be registered by this function, and a type that is renamed
// or removed stops the build here.
void register_kit_actions(kui::App& app) {
    kui::register_action<ui::Cancel>(app);
    kui::register_action<ui::Confirm>(app);
    kui::register_action<ui::SelectUp>(app);
    kui::register_action<ui::SelectDown>(app);
    kui::register_action<ui::SelectLeft>(app);
    kui::register_action<ui::SelectRight>(app);
    kui::register_action<ui::SelectFirst>(app);
    kui::register_action<ui::SelectLast>(app);
    kui::register_action<ui::SelectPageUp>(app);
    kui::register_action<ui::SelectPageDown>(app);
    kui::register_action<ui::SelectNextColumn>(app);
    kui::register_action<ui::SelectPrevColumn>(app);
    kui::register_action<input::Backspace>(app);
    kui::register_action<input::Delete>(app);
    kui::register_action<input::DeleteToBeginningOfLine>(app);
    kui::register_action<input::DeleteToEndOfLine>(app);
    kui::register_action<input::DeleteToNextWordEnd>(app);
    kui::register_action<input::DeleteToPreviousWordStart>(app);
    kui::register_action<input::Enter>(app);
    kui::register_action<input::Escape>(app);
    // Shares its last name with root::Tab further down. The two are registered separately, so the
    // namespace must stay in both lines.
    kui::register_action<input::Tab>(app);
    kui::register_action<input::Indent>(app);
    kui::register_action<input::Outdent>(app);
    kui::register_action<input::IndentInline>(app);
    kui::register_action<input::OutdentInline>(app);
    kui::register_action<input::MoveUp>(app);
    kui::register_action<input::MoveDown>(app);
    kui::register_action<input::MoveLeft>(app);
    kui::register_action<input::MoveRight>(app);
    kui::register_action<input::MoveHome>(app);
    kui::register_action<input::MoveEnd>(app);
    kui::register_action<input::MovePageUp>(app);
    kui::register_action<input::MovePageDown>(app);
    kui::register_action<input::MoveToStart>(app);
    kui::register_action<input::MoveToEnd>(app);
    kui::register_action<input::MoveToStartOfLine>(app);
    kui::register_action<input::MoveToEndOfLine>(app);
    kui::register_action<input::MoveToNextWord>(app);
    kui::register_action<input::MoveToPreviousWord>(app);
    kui::register_action<input::SelectAll>(app);
    kui::register_action<input::SelectToStart>(app);
    kui::register_action<input::SelectToEnd>(app);
    kui::register_action<input::SelectToStartOfLine>(app);
    kui::register_action<input::SelectToEndOfLine>(app);
    kui::register_action<input::SelectToNextWordEnd>(app);
    kui::register_action<input::SelectToPreviousWordStart>(app);
    kui::register_action<input::Cut>(app);
    kui::register_action<input::Copy>(app);
    kui::register_action<input::Paste>(app);
    kui::register_action<input::Undo>(app);
    kui::register_action<input::Redo>(app);
    kui::register_action<input::Search>(app);
    kui::register_action<input::ShowCharacterPalette>(app);
    kui::register_action<number_input::Increment>(app);
    kui::register_action<number_input::Decrement>(app);
    kui::register_action<root::Tab>(app);
    kui::register_action<root::TabPrev>(app);
    // Registered besides ui::Cancel and ui::Confirm at the top of the list; registering that pair
    // does not cover this one.
    kui::register_action<dialog::CancelDialog>(app);
    kui::register_action<dialog::ConfirmDialog>(app);
}

}  // namespace orsolt::ui
