// Case mapping by code point ranges, each pair of capital and small letter a fixed distance
// apart (or adjacent, in Latin Extended-A).

#include "orsolt-ui/input/text_case.hpp"

#include "orsolt-ui/input/utf_text.hpp"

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

char32_t lower_char(char32_t c) {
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

char32_t upper_char(char32_t c) {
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

}  // namespace

std::string lower_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : decode_utf8(text))
        append_utf8(out, lower_char(c));
    return out;
}

std::string upper_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : decode_utf8(text)) {
        if (c == 0xDF)
            out += "SS";
        else
            append_utf8(out, upper_char(c));
    }
    return out;
}

}  // namespace orsolt::ui
