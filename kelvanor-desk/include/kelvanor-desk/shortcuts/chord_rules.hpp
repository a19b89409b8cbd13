#pragma once
// The checks a chord recorded for a shortcut passes before it replaces the shortcut's chord: one
// canonical text ("ctrl-", "alt-", "shift-", then "cmd-" or "win-", then the key in lower case),
// refusals for what is no key combination, moves the focus, belongs to the system or would be
// swallowed by text fields, and conflicts with the other shortcuts that can be active at the same
// time, reported or, when the user chose to replace, resolved by taking the chord from the other.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "ui-framework/key_binding.hpp"
#include "ui-framework/keystroke.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view not_a_key_combination = "Not a key combination";
inline constexpr std::string_view moves_keyboard_focus = "Moves the keyboard focus";
inline constexpr std::string_view reserved_by_system = "Reserved by the system";
inline constexpr std::string_view text_fields_use_key = "Text fields use this key";

struct ChordAssigned {
    friend bool operator==(const ChordAssigned&, const ChordAssigned&) = default;
};
struct ChordRefused {
    std::string message;
    friend bool operator==(const ChordRefused&, const ChordRefused&) = default;
};
struct ChordConflict {
    ShortcutId with;
    friend bool operator==(const ChordConflict&, const ChordConflict&) = default;
};
using AssignOutcome = std::variant<ChordAssigned, ChordRefused, ChordConflict>;

// A list of key context names, root first, standing for one place the focus can be.
using ContextStack = std::vector<kui::SharedString>;

// The canonical text of a keystroke, or none for a modifier alone.
std::optional<std::string> normalize_chord(const kui::Keystroke& keystroke,
                                           ShortcutPlatform platform);
// False when the chord is absent or does not parse; otherwise same key and modifiers.
bool chord_equals(const std::optional<std::string>& chord, const kui::Keystroke& keystroke);
// The twelve stacks that stand for where the focus can be, built anew on every call.
std::vector<ContextStack> representative_context_stacks();
// Whether a predicate holds on a stack (no predicate: everywhere; one that does not parse:
// nowhere).
bool context_holds(const std::optional<std::string>& predicate, const ContextStack& stack);
// A binding that only applies inside a text field: on some stack it holds, and no longer holds
// once the stack's "Input" contexts are taken away.
bool is_text_field_binding(const std::string& predicate);

// Checks the typed chord for the shortcut and, when accepted, sets it in the working copy.
// `other_bindings` are the keymap's bindings that the shortcuts did not make.
AssignOutcome assign_shortcut_chord(ShortcutOverrides& overrides, ShortcutPlatform platform,
                                    ShortcutId id, std::string_view typed_text, bool replace,
                                    const std::vector<kui::KeyBinding>& other_bindings);

}  // namespace kelvanor::desk
