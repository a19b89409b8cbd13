/*
 * Splits a keystroke into display names: the held modifiers in the fixed order ctrl, alt, shift,
 * cmd, then the key, so cmd+shift+k gives shift, cmd, k.
 */
#include "kelvanor-desk/components/keystroke_parts/keystroke_parts.hpp"

#include "orsolt-ui/kbd/kbd.hpp"

namespace kelvanor::desk {
namespace {

// Formats the name as a keystroke without modifiers, so a modifier's word goes through the same
// formatter as an ordinary key.
std::string key_name(std::string key, bool text_names) {
    kui::Keystroke alone;
    alone.key = std::move(key);
    return orsolt::ui::Kbd::format_keystroke(alone, text_names);
}

}  // namespace

std::vector<std::string> keystroke_parts(const kui::Keystroke& keystroke, bool text_names) {
    std::vector<std::string> parts;
    const kui::Modifiers& m = keystroke.modifiers;
    for (const auto& [held, word] : {std::pair{m.control, "ctrl"}, std::pair{m.alt, "alt"},
                                     std::pair{m.shift, "shift"}, std::pair{m.platform, "cmd"}})
        if (held)
            parts.push_back(key_name(word, text_names));
    parts.push_back(key_name(keystroke.key, text_names));
    return parts;
}

}  // namespace kelvanor::desk
