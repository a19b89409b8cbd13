/*
 * Declares each command as its own small type, derived from kui::ActionOf of itself and carrying a
 * constant text name. The types hold no behaviour: they only identify a command, and two of them
 * add flags to it. Each name is the type's namespace and name joined by "::", which keeps commands
 * apart where two namespaces reuse a type name. register_kit_actions makes the set known to the
 * app, so it has to run before key bindings refer to these names.
 */
#pragma once
// The kit's keyboard and menu commands. Only ui::Confirm and input::Enter carry data; they can be
// bound from code but not from a key-binding file.

#include "ui-framework/action.hpp"
#include "ui-framework/app.hpp"

#include <string_view>

namespace orsolt::ui {

namespace ui {

// The pattern for a command without data: the type passes itself to ActionOf, so each command gets
// a base class of its own. A new command needs the type, a unique name and registration.
struct Cancel : kui::ActionOf<Cancel> {
    // The text is a separate literal that the compiler does not check against the type. Renaming
    // the struct alone leaves bindings by name working, while changing this text breaks them.
    static constexpr std::string_view action_name = "ui::Cancel";
};
// Carries a flag, so one command type covers two cases; a default-built Confirm has secondary
// false.
struct Confirm : kui::ActionOf<Confirm> {
    static constexpr std::string_view action_name = "ui::Confirm";
    // Declares that this action cannot be built from JSON. Code that wants the flag set has to
    // construct the value itself.
    static constexpr bool builds_from_json = false;
    bool secondary = false;
    // Defaulted, so it compares the flag too: a Confirm with secondary true is not equal to one
    // with false. A field added later is compared without changing this line.
    friend bool operator==(const Confirm&, const Confirm&) = default;
};
// From here to the end of the namespace the commands carry no data; direction and distance are in
// the type itself, so each one can be bound to its own key.
struct SelectUp : kui::ActionOf<SelectUp> {
    static constexpr std::string_view action_name = "ui::SelectUp";
};
struct SelectDown : kui::ActionOf<SelectDown> {
    static constexpr std::string_view action_name = "ui::SelectDown";
};
struct SelectLeft : kui::ActionOf<SelectLeft> {
    static constexpr std::string_view action_name = "ui::SelectLeft";
};
struct SelectRight : kui::ActionOf<SelectRight> {
    static constexpr std::string_view action_name = "ui::SelectRight";
};
struct SelectFirst : kui::ActionOf<SelectFirst> {
    static constexpr std::string_view action_name = "ui::SelectFirst";
};
struct SelectLast : kui::ActionOf<SelectLast> {
    static constexpr std::string_view action_name = "ui::SelectLast";
};
struct SelectPageUp : kui::ActionOf<SelectPageUp> {
    static constexpr std::string_view action_name = "ui::SelectPageUp";
};
struct SelectPageDown : kui::ActionOf<SelectPageDown> {
    static constexpr std::string_view action_name = "ui::SelectPageDown";
};
// Column steps are separate from SelectLeft and SelectRight, so a handler can treat the two pairs
// differently.
struct SelectNextColumn : kui::ActionOf<SelectNextColumn> {
    static constexpr std::string_view action_name = "ui::SelectNextColumn";
};
struct SelectPrevColumn : kui::ActionOf<SelectPrevColumn> {
    static constexpr std::string_view action_name = "ui::SelectPrevColumn";
};

}  // namespace ui

namespace input {

// The input commands have their own namespace and names, so a binding for text editing does not
// collide with a ui one, even where both could share a key.
struct Backspace : kui::ActionOf<Backspace> {
    static constexpr std::string_view action_name = "input::Backspace";
};
struct Delete : kui::ActionOf<Delete> {
    static constexpr std::string_view action_name = "input::Delete";
};
struct DeleteToBeginningOfLine : kui::ActionOf<DeleteToBeginningOfLine> {
    static constexpr std::string_view action_name = "input::DeleteToBeginningOfLine";
};
struct DeleteToEndOfLine : kui::ActionOf<DeleteToEndOfLine> {
    static constexpr std::string_view action_name = "input::DeleteToEndOfLine";
};
// The word commands name their target edge: forward ones go to a word's end, backward ones to a
// word's start. The selecting pair further down uses the same wording, but the moving pair names
// no edge.
struct DeleteToNextWordEnd : kui::ActionOf<DeleteToNextWordEnd> {
    static constexpr std::string_view action_name = "input::DeleteToNextWordEnd";
};
struct DeleteToPreviousWordStart : kui::ActionOf<DeleteToPreviousWordStart> {
    static constexpr std::string_view action_name = "input::DeleteToPreviousWordStart";
};
// Has two independent flags and so four distinct values; for example, shift alone and secondary
// alone compare unequal. A handler has to read both fields, since the type alone does not tell
// them apart.
struct Enter : kui::ActionOf<Enter> {
    static constexpr std::string_view action_name = "input::Enter";
    // As with ui::Confirm, the flags can be set only by code that constructs the action.
    static constexpr bool builds_from_json = false;
    bool secondary = false;
    bool shift = false;
    friend bool operator==(const Enter&, const Enter&) = default;
};
// A different type from ui::Cancel: a handler for one does not receive the other.
struct Escape : kui::ActionOf<Escape> {
    static constexpr std::string_view action_name = "input::Escape";
};
// Shares its short name with root::Tab. They are unrelated types with different action names, so
// code that uses both namespaces must qualify which one it means.
struct Tab : kui::ActionOf<Tab> {
    static constexpr std::string_view action_name = "input::Tab";
};
struct Indent : kui::ActionOf<Indent> {
    static constexpr std::string_view action_name = "input::Indent";
};
struct Outdent : kui::ActionOf<Outdent> {
    static constexpr std::string_view action_name = "input::Outdent";
};
// The inline pair is distinct from Indent and Outdent, and binding one pair leaves the other
// unbound.
struct IndentInline : kui::ActionOf<IndentInline> {
    static constexpr std::string_view action_name = "input::IndentInline";
};
struct OutdentInline : kui::ActionOf<OutdentInline> {
    static constexpr std::string_view action_name = "input::OutdentInline";
};
struct MoveUp : kui::ActionOf<MoveUp> {
    static constexpr std::string_view action_name = "input::MoveUp";
};
struct MoveDown : kui::ActionOf<MoveDown> {
    static constexpr std::string_view action_name = "input::MoveDown";
};
struct MoveLeft : kui::ActionOf<MoveLeft> {
    static constexpr std::string_view action_name = "input::MoveLeft";
};
struct MoveRight : kui::ActionOf<MoveRight> {
    static constexpr std::string_view action_name = "input::MoveRight";
};
// MoveHome and MoveEnd are separate commands from MoveToStartOfLine and MoveToEndOfLine below, as
// well as from MoveToStart and MoveToEnd. Handling one does not cover the others.
struct MoveHome : kui::ActionOf<MoveHome> {
    static constexpr std::string_view action_name = "input::MoveHome";
};
struct MoveEnd : kui::ActionOf<MoveEnd> {
    static constexpr std::string_view action_name = "input::MoveEnd";
};
struct MovePageUp : kui::ActionOf<MovePageUp> {
    static constexpr std::string_view action_name = "input::MovePageUp";
};
struct MovePageDown : kui::ActionOf<MovePageDown> {
    static constexpr std::string_view action_name = "input::MovePageDown";
};
struct MoveToStart : kui::ActionOf<MoveToStart> {
    static constexpr std::string_view action_name = "input::MoveToStart";
};
struct MoveToEnd : kui::ActionOf<MoveToEnd> {
    static constexpr std::string_view action_name = "input::MoveToEnd";
};
struct MoveToStartOfLine : kui::ActionOf<MoveToStartOfLine> {
    static constexpr std::string_view action_name = "input::MoveToStartOfLine";
};
struct MoveToEndOfLine : kui::ActionOf<MoveToEndOfLine> {
    static constexpr std::string_view action_name = "input::MoveToEndOfLine";
};
struct MoveToNextWord : kui::ActionOf<MoveToNextWord> {
    static constexpr std::string_view action_name = "input::MoveToNextWord";
};
struct MoveToPreviousWord : kui::ActionOf<MoveToPreviousWord> {
    static constexpr std::string_view action_name = "input::MoveToPreviousWord";
};
struct SelectAll : kui::ActionOf<SelectAll> {
    static constexpr std::string_view action_name = "input::SelectAll";
};
// These mirror the MoveTo commands as separate types instead of a flag on them, which keeps them
// free of data and so nameable in a key-binding file.
struct SelectToStart : kui::ActionOf<SelectToStart> {
    static constexpr std::string_view action_name = "input::SelectToStart";
};
struct SelectToEnd : kui::ActionOf<SelectToEnd> {
    static constexpr std::string_view action_name = "input::SelectToEnd";
};
struct SelectToStartOfLine : kui::ActionOf<SelectToStartOfLine> {
    static constexpr std::string_view action_name = "input::SelectToStartOfLine";
};
struct SelectToEndOfLine : kui::ActionOf<SelectToEndOfLine> {
    static constexpr std::string_view action_name = "input::SelectToEndOfLine";
};
struct SelectToNextWordEnd : kui::ActionOf<SelectToNextWordEnd> {
    static constexpr std::string_view action_name = "input::SelectToNextWordEnd";
};
struct SelectToPreviousWordStart : kui::ActionOf<SelectToPreviousWordStart> {
    static constexpr std::string_view action_name = "input::SelectToPreviousWordStart";
};
struct Cut : kui::ActionOf<Cut> {
    static constexpr std::string_view action_name = "input::Cut";
};
struct Copy : kui::ActionOf<Copy> {
    static constexpr std::string_view action_name = "input::Copy";
};
struct Paste : kui::ActionOf<Paste> {
    static constexpr std::string_view action_name = "input::Paste";
};
struct Undo : kui::ActionOf<Undo> {
    static constexpr std::string_view action_name = "input::Undo";
};
struct Redo : kui::ActionOf<Redo> {
    static constexpr std::string_view action_name = "input::Redo";
};
struct Search : kui::ActionOf<Search> {
    static constexpr std::string_view action_name = "input::Search";
};
struct ShowCharacterPalette : kui::ActionOf<ShowCharacterPalette> {
    static constexpr std::string_view action_name = "input::ShowCharacterPalette";
};

}  // namespace input

namespace number_input {

// Kept out of the input namespace, so stepping a number can be bound apart from input::MoveUp and
// input::MoveDown.
struct Increment : kui::ActionOf<Increment> {
    static constexpr std::string_view action_name = "number_input::Increment";
};
struct Decrement : kui::ActionOf<Decrement> {
    static constexpr std::string_view action_name = "number_input::Decrement";
};

}  // namespace number_input

namespace root {

struct Tab : kui::ActionOf<Tab> {
    static constexpr std::string_view action_name = "root::Tab";
};
// The backward step is a type of its own, where a flag on Tab would have made the action carry
// data.
struct TabPrev : kui::ActionOf<TabPrev> {
    static constexpr std::string_view action_name = "root::TabPrev";
};

}  // namespace root

namespace dialog {

struct CancelDialog : kui::ActionOf<CancelDialog> {
    static constexpr std::string_view action_name = "dialog::CancelDialog";
};
// Carries no flag, unlike ui::Confirm, so a handler moved from one to the other loses access to
// secondary.
struct ConfirmDialog : kui::ActionOf<ConfirmDialog> {
    static constexpr std::string_view action_name = "dialog::ConfirmDialog";
};

}  // namespace dialog

// Registers every kit action with the app, so key bindings can name them.
void register_kit_actions(kui::App& app);

}  // namespace orsolt::ui
