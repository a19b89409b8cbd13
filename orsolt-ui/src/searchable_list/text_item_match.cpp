// Case-blind matching of plain text items.

#include "orsolt-ui/searchable_list/text_item_match.hpp"

#include "orsolt-ui/input/utf_text.hpp"

namespace orsolt::ui {

namespace {

char32_t lower_char(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    // Latin Extended-A pairs capitals and small letters at even and odd code points.
    if (c >= 0x100 && c <= 0x137 && c % 2 == 0)
        return c + 1;
    if (c >= 0x14A && c <= 0x177 && c % 2 == 0)
        return c + 1;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 0x20;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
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

bool text_item_matches(std::string_view item, std::string_view query) {
    if (query.empty())
        return true;
    return lower_text(item).find(lower_text(query)) != std::string::npos;
}

}  // namespace orsolt::ui
