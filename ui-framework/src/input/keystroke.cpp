/*
 * Converts keystrokes between text and a key with modifiers. Parsing splits the text at dashes,
 * reads each part but the last as a modifier and checks the last as a key. Unparsing writes the
 * modifiers in one fixed order, so different spellings of the same keystroke end up as the same
 * text.
 */
#include "ui-framework/keystroke.hpp"

#include <array>
#include <cctype>
#include <vector>

namespace kui {

namespace {

constexpr std::array named_keys = {
    "escape", "enter",  "tab",      "backspace", "delete", "insert", "home",
    "end",    "pageup", "pagedown", "up",        "down",   "left",   "right",
    "space",  "f1",     "f2",       "f3",        "f4",     "f5",     "f6",
    "f7",     "f8",     "f9",       "f10",       "f11",    "f12",    "menu",
};

bool is_named_key(std::string_view key) {
    for (std::string_view k : named_keys)
        if (k == key)
            return true;
    return false;
}

// One character of UTF-8 (any printable ASCII or a single multi-byte code point).
bool is_single_character(std::string_view key) {
    if (key.empty())
        return false;
    auto lead = static_cast<unsigned char>(key[0]);
    // A space is left out because it is written by its name, and control characters are not
    // printable.
    if (lead < 0x80)
        return key.size() == 1 && std::isprint(lead) && lead != ' ';
    // The length comes from the lead byte alone; the bytes after it are not examined. A stray
    // continuation byte gives 0, which cannot equal the size of a key that is not empty.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    return length == key.size();
}

bool apply_modifier(std::string_view name, Modifiers& m) {
    // Several names set the same flag, and repeating one changes nothing. An unknown name leaves
    // the modifiers as they were.
    if (name == "secondary" || name == "ctrl") {
        m.control = true;
    } else if (name == "alt") {
        m.alt = true;
    } else if (name == "shift") {
        m.shift = true;
    } else if (name == "super" || name == "cmd" || name == "win") {
        m.platform = true;
    } else if (name == "fn") {
        m.function = true;
    } else {
        return false;
    }
    return true;
}

// Splits at "-", where a "-" right after a separator (or alone) is the minus key itself.
std::vector<std::string_view> split_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        // Searching from start + 1 keeps a dash at the start of a part from acting as a separator.
        // For "ctrl--" the first dash found is at 4, start becomes 5, and the rest is the key "-".
        std::size_t dash = text.find('-', start + 1);
        if (dash == std::string_view::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, dash - start));
        start = dash + 1;
        // For "ctrl-" start reaches the end and the loop would stop with "ctrl" as the last part.
        // The empty part lets parse report a missing key instead.
        if (start == text.size())
            parts.push_back({});  // a trailing separator: nothing after it
    }
    return parts;
}

}  // namespace

std::expected<Keystroke, UiError> Keystroke::parse(std::string_view text) {
    auto refuse = [&](std::string_view why) {
        return std::unexpected(
            UiError{"invalid keystroke \"" + std::string(text) + "\": " + std::string(why)});
    };
    if (text.empty())
        return refuse("it is empty");
    if (text.find(' ') != std::string_view::npos)
        return refuse("one keystroke has no spaces");
    std::vector<std::string_view> parts = split_parts(text);
    Keystroke out;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (!apply_modifier(parts[i], out.modifiers))
            return refuse("unknown modifier \"" + std::string(parts[i]) + "\"");
    // There is at least one part, since empty text was refused above.
    std::string_view key = parts.back();
    if (key.empty())
        return refuse("a modifier needs a key after it");
    if (!is_named_key(key) && !is_single_character(key))
        return refuse("unknown key \"" + std::string(key) + "\"");
    // An upper-case letter passes the checks above, so it is refused here; the shifted key is
    // written "shift-a".
    for (char c : key)
        if (std::isupper(static_cast<unsigned char>(c)))
            return refuse("keys are written in lower case");
    out.key = std::string(key);
    return out;
}

// Keymap uses this text as its lookup key, so the order of the modifiers must stay the same for
// storing and finding. "shift-secondary-a" parses to control and shift and comes back as
// "ctrl-shift-a".
std::string Keystroke::unparse() const {
    std::string out;
    if (modifiers.control)
        out += "ctrl-";
    if (modifiers.alt)
        out += "alt-";
    if (modifiers.shift)
        out += "shift-";
    if (modifiers.platform)
        out += "super-";
    if (modifiers.function)
        out += "fn-";
    return out + key;
}

}  // namespace kui
