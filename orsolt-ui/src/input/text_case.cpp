// Case mapping by the full Unicode mapping of the C library's UTF-8 character locale, with the
// capitals of several characters for the letters that have no one-character capital. Where the
// system has no such locale, code point ranges stand in: each pair of capital and small letter a
// fixed distance apart (or adjacent, in Latin Extended-A).

#include "orsolt-ui/input/text_case.hpp"

#include "input/multi_character_capitals.hpp"
#include "orsolt-ui/input/utf_text.hpp"

#include <locale.h>
#include <wctype.h>
#include <algorithm>

namespace orsolt::ui {

namespace {

// Latin Extended-A pairs each capital with the small letter after it: at even code points in
// most of the block, at odd ones from U+0139 to U+0148 and from U+0179 to U+017E.
bool in_even_pairs(char32_t c) {
    return (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
}
bool in_odd_pairs(char32_t c) {
    return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
}
bool is_pair_capital(char32_t c) {
    return (in_even_pairs(c) && c % 2 == 0) || (in_odd_pairs(c) && c % 2 == 1);
}
bool is_pair_small(char32_t c) {
    return (in_even_pairs(c) && c % 2 == 1) || (in_odd_pairs(c) && c % 2 == 0);
}

// The C library's Unicode case tables, where the system has a UTF-8 character locale; the
// tables below stand in where it has none.
locale_t unicode_ctype() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

char32_t table_lower_char(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    if (is_pair_capital(c))
        return c + 1;
    if (c == 0x178)
        return 0xFF;
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

char32_t lower_char(char32_t c) {
    if (c < 0x80)
        return c >= U'A' && c <= U'Z' ? c + 0x20 : c;
    if (locale_t locale = unicode_ctype(); locale != locale_t{})
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
    return table_lower_char(c);
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
}

char32_t table_upper_char(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 0x20;
    if (is_pair_small(c))
        return c - 1;
    if (c == 0xFF)
        return 0x178;
    if ((c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) || (c >= 0x430 && c <= 0x44F))
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    return c;
}

char32_t upper_char(char32_t c) {
    if (c < 0x80)
        return c >= U'a' && c <= U'z' ? c - 0x20 : c;
    if (locale_t locale = unicode_ctype(); locale != locale_t{})
        return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale));
    return table_upper_char(c);
}

}  // namespace

std::string lower_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : decode_utf8(text)) {
        // The one letter whose small form is two characters: I with dot above.
        if (c == 0x130)
            out += "i\xCC\x87";
        else
            append_utf8(out, lower_char(c));
    }
    return out;
}

bool contains_lowered(std::string_view text, std::string_view lowered_needle) {
    if (lowered_needle.empty())
        return true;
    // Plain ASCII text, the common case, is compared in place without a lower-cased copy.
    if (is_ascii(text))
        return std::search(text.begin(), text.end(), lowered_needle.begin(), lowered_needle.end(),
                           [](char a, char b) { return ascii_lower(a) == b; }) != text.end();
    return lower_text(text).find(lowered_needle) != std::string::npos;
}

std::string upper_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : decode_utf8(text))
        if (!append_multi_character_capital(out, c))
            append_utf8(out, upper_char(c));
    return out;
}

}  // namespace orsolt::ui
