/*
 * Decides whether a text fits a mask, takes the mask's own characters out of a text again, and
 * turns full-width number characters into plain ones. The mask's methods look at which alternative
 * the variant holds and hand the text to the pattern or the number helper; with neither, any text
 * is accepted and comes back unchanged. Where characters are compared the text is first decoded
 * from UTF-8, so one token stands for one code point, not one byte.
 */
#include "orsolt-ui/input/input_mask.hpp"

#include "orsolt-ui/input/utf_text.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

bool is_ascii_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

bool is_ascii_letter(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

bool pattern_accepts(const PatternMask& mask, std::string_view text) {
    if (mask.tokens.empty())
        return true;
    std::vector<char32_t> chars = decode_utf8(text);
    std::size_t pos = 0;
    // A token that does not match the character at the position is skipped (literals too), so
    // the user may type a code without its separators.
    for (const MaskToken& token : mask.tokens) {
        // Running out of text before running out of tokens is fine: a half-typed code has to pass.
        if (pos == chars.size())
            break;
        if (token.matches(chars[pos]))
            ++pos;
    }
    // Characters left over after the last token reject the text. With the tokens digit, digit,
    // literal '-', digit, "123" passes because '-' is skipped for '3', while "1234" leaves '4'
    // over.
    return pos == chars.size();
}

bool number_part_ok(const std::vector<char32_t>& part, std::optional<char32_t> separator,
                    bool sign_allowed) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        char32_t c = part[i];
        bool sign = c == U'+' || c == U'-';
        if (is_ascii_digit(c) || (separator && c == *separator) || (sign_allowed && sign && i == 0))
            continue;
        return false;
    }
    return true;
}

bool number_accepts(const NumberMask& mask, std::string_view text) {
    if (text.empty())
        return true;
    std::vector<char32_t> chars = decode_utf8(text);
    std::vector<std::vector<char32_t>> parts(1);
    for (char32_t c : chars) {
        if (c == U'.')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    // "1." splits into "1" and an empty part and passes, so a fraction can be typed; "1.2.3" makes
    // three parts and fails. The number of fraction digits is not checked here but cut in
    // format_number.
    if (parts.size() > 2)
        return false;
    const std::vector<char32_t>& integer = parts[0];
    auto signs = std::count_if(integer.begin(), integer.end(),
                               [](char32_t c) { return c == U'+' || c == U'-'; });
    if (signs > 1)
        return false;
    if (!number_part_ok(integer, mask.separator, true))
        return false;
    return parts.size() < 2 || number_part_ok(parts[1], mask.separator, false);
}

// Goes by position alone, so the text must already carry its literals, as format_pattern writes
// them: "12-3" gives "123" when the third token is the literal.
std::string pattern_strip(const PatternMask& mask, std::string_view text) {
    std::vector<char32_t> chars = decode_utf8(text);
    std::string out;
    std::size_t n = std::min(chars.size(), mask.tokens.size());
    for (std::size_t i = 0; i < n; ++i)
        if (mask.tokens[i].is_placeholder())
            append_utf8(out, chars[i]);
    return out;
}

std::string number_strip(const NumberMask& mask, std::string_view text) {
    if (!mask.separator)
        return std::string(text);
    std::string out;
    for (char32_t c : decode_utf8(text))
        if (c != *mask.separator)
            append_utf8(out, c);
    // Zeros are trimmed only behind a full stop, so "1,200" becomes "1200" but "1,200.50" becomes
    // "1200.5". The loop stops at the full stop at the latest and cannot reach the integer digits.
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0')
            out.pop_back();
    }
    return out;
}

// The plain character a look-alike number character stands for, or 0 when it is none.
char32_t plain_number_char(char32_t c) {
    if (c >= 0xFF10 && c <= 0xFF19)
        return U'0' + (c - 0xFF10);
    switch (c) {
        case 0x2212:
        case 0xFF0D:
            return U'-';
        case 0x3002:
        case 0xFF0E:
            return U'.';
        case 0xFF0B:
            return U'+';
        case 0xFF0C:
            return U',';
        default:
            return 0;
    }
}

}  // namespace

bool MaskToken::matches(char32_t c) const {
    switch (kind) {
        case Kind::digit:
            return is_ascii_digit(c);
        case Kind::letter:
            return is_ascii_letter(c);
        case Kind::letter_or_digit:
            return is_ascii_digit(c) || is_ascii_letter(c);
        case Kind::literal:
            return c == literal;
        case Kind::any:
            return true;
    }
    return false;
}

bool InputMask::accepts(std::string_view text) const {
    if (auto* p = std::get_if<PatternMask>(&kind_))
        return pattern_accepts(*p, text);
    if (auto* n = std::get_if<NumberMask>(&kind_))
        return number_accepts(*n, text);
    return true;
}

std::string InputMask::strip(std::string_view text) const {
    if (auto* p = std::get_if<PatternMask>(&kind_))
        return pattern_strip(*p, text);
    if (auto* n = std::get_if<NumberMask>(&kind_))
        return number_strip(*n, text);
    return std::string(text);
}

std::optional<std::string> normalize_number_chars(std::string_view text) {
    std::vector<char32_t> chars = decode_utf8(text);
    // An empty result tells the caller that there is nothing to replace.
    if (std::none_of(chars.begin(), chars.end(),
                     [](char32_t c) { return plain_number_char(c) != 0; }))
        return std::nullopt;
    std::string out;
    // Enough room: each replaced character shrinks from three UTF-8 bytes to one.
    out.reserve(text.size());
    for (char32_t c : chars) {
        char32_t plain = plain_number_char(c);
        append_utf8(out, plain ? plain : c);
    }
    return out;
}

}  // namespace orsolt::ui
