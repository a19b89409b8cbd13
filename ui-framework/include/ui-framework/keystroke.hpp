#pragma once
// A key press with its modifiers, and the text form key bindings are written in:
//   "escape", "shift-tab", "secondary-c", "ctrl-alt-delete", "[", "secondary-]"
// Modifiers come first, each followed by "-": "secondary" (control on Linux), "ctrl", "alt",
// "shift", "super" (also written "cmd" or "win") and "fn". The key is a named key ("enter", "tab",
// "up", "pageup", "f5", ...) or one printable character; letters are written in lower case.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ui-framework/error.hpp"
#include "ui-framework/input_events.hpp"

namespace kui {

struct Keystroke {
    Modifiers modifiers;
    // The named key or the character, lower case for letters.
    std::string key;
    // The text the key types, if any ("A" for shift-a); not part of matching.
    std::optional<std::string> key_char;

    // Refuses an empty text, an unknown modifier or key, and a modifier without a key.
    static std::expected<Keystroke, UiError> parse(std::string_view text);
    // The text form, with "ctrl" for the secondary modifier.
    std::string unparse() const;
    // Same key and the same modifiers.
    bool matches(const Keystroke& other) const {
        return key == other.key && modifiers == other.modifiers;
    }
};

struct KeyDownEvent {
    Keystroke keystroke;
    // The key is held down and repeating.
    bool is_held = false;
};

}  // namespace kui
