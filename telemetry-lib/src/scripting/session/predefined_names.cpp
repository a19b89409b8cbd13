/*
 * Finds predefined names in a piece of text as whole identifiers. It scans characters and does not
 * parse the text, so a name inside a comment or a string literal counts as well.
 */
#include "telemetry-lib/scripting/session/predefined_names.hpp"

#include <algorithm>

namespace kelvanor::telemetry::scripting {
namespace {

bool is_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool occurs_as_identifier(std::string_view text, std::string_view name) {
    // Goes on after a rejected match: in "speedy + speed", the "speed" at 0 is followed by a
    // letter, while the one at 9 is clear on both sides.
    for (std::size_t at = text.find(name); at != std::string_view::npos;
         at = text.find(name, at + 1)) {
        bool clear_before = at == 0 || !is_identifier_char(text[at - 1]);
        std::size_t end = at + name.size();
        bool clear_after = end == text.size() || !is_identifier_char(text[end]);
        if (clear_before && clear_after)
            return true;
    }
    return false;
}

bool is_predefined_name(std::string_view name) {
    return std::find(kPredefinedNames.begin(), kPredefinedNames.end(), name) !=
           kPredefinedNames.end();
}

bool names_predefined_channel(std::string_view text) {
    return std::any_of(kPredefinedNames.begin(), kPredefinedNames.end(),
                       [&](std::string_view name) { return occurs_as_identifier(text, name); });
}

}  // namespace kelvanor::telemetry::scripting
