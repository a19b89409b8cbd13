// Word steps read the text one character at a time from the cursor outward and stop after the
// first piece, so a step costs the length of that piece and of the blanks before it, not of the
// rest of the text.

#include "orsolt-ui/input/word_boundaries.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

enum class CharKind { letter, digit, white, mid_letter, mid_number, mid_both, other };

struct TextChar {
    char32_t value = 0;
    std::size_t start = 0;
    std::size_t end = 0;
};

bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The character that starts at `at` (a malformed byte stands alone).
TextChar char_from(const Rope& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text.byte_at(at));
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 1;
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    std::size_t end = at + 1;
    while (end < at + length && end < text.len() && is_continuation(text.byte_at(end)))
        value = (value << 6) | (static_cast<unsigned char>(text.byte_at(end++)) & 0x3F);
    if (end != at + length)
        return {0xFFFD, at, at + 1};
    return {value, at, end};
}

// The character that ends at `at` (after the text's start).
TextChar char_before(const Rope& text, std::size_t at) {
    std::size_t start = at - 1;
    while (start > 0 && at - start < 4 && is_continuation(text.byte_at(start)))
        --start;
    TextChar c = char_from(text, start);
    return c.end == at ? c : TextChar{0xFFFD, at - 1, at};
}

bool in(char32_t c, char32_t low, char32_t high) {
    return c >= low && c <= high;
}

CharKind kind_of(char32_t c) {
    if (in(c, U'0', U'9'))
        return CharKind::digit;
    if (in(c, U'a', U'z') || in(c, U'A', U'Z') || c == U'_')
        return CharKind::letter;
    if (is_unicode_white_space(c))
        return CharKind::white;
    if (c == U'\'' || c == U'.' || c == 0x2019)
        return CharKind::mid_both;
    if (c == U':' || c == 0xB7)
        return CharKind::mid_letter;
    if (c == U',' || c == U';')
        return CharKind::mid_number;
    // Marks and symbols of Latin-1, general and CJK punctuation stand alone; other characters
    // outside ASCII are taken as letters of their scripts.
    if (c < 0x80 || (in(c, 0xA1, 0xBF) && c != 0xAA && c != 0xB5 && c != 0xBA) || c == 0xD7 ||
        c == 0xF7 || in(c, 0x2010, 0x2027) || in(c, 0x2030, 0x205E) || in(c, 0x3001, 0x303F) ||
        in(c, 0xFF01, 0xFF0F))
        return CharKind::other;
    return CharKind::letter;
}

bool is_word(CharKind k) {
    return k == CharKind::letter || k == CharKind::digit;
}

// Whether `mid` between `left` and `right` keeps them in one word.
bool joins(CharKind left, CharKind mid, CharKind right) {
    if (mid == CharKind::mid_both || mid == CharKind::mid_letter)
        if (left == CharKind::letter && right == CharKind::letter)
            return true;
    if (mid == CharKind::mid_both || mid == CharKind::mid_number)
        if (left == CharKind::digit && right == CharKind::digit)
            return true;
    return false;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
    return in(c, 0x09, 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           in(c, 0x2000, 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::size_t blank_run_end(const Rope& text, std::size_t from) {
    std::size_t at = std::min(from, text.len());
    while (at < text.len()) {
        TextChar c = char_from(text, at);
        if (c.value == U'\n' || c.value == U'\r' || !is_unicode_white_space(c.value))
            break;
        at = c.end;
    }
    return at;
}

std::size_t next_word_end_in(const Rope& text, std::size_t from) {
    const std::size_t len = text.len();
    std::size_t at = std::min(from, len);
    while (at < len && kind_of(char_from(text, at).value) == CharKind::white)
        at = char_from(text, at).end;
    if (at == len)
        return len;
    TextChar first = char_from(text, at);
    CharKind previous = kind_of(first.value);
    if (!is_word(previous))
        return first.end;
    at = first.end;
    while (at < len) {
        TextChar c = char_from(text, at);
        CharKind k = kind_of(c.value);
        if (is_word(k)) {
            previous = k;
            at = c.end;
            continue;
        }
        if (c.end >= len)
            break;
        CharKind after = kind_of(char_from(text, c.end).value);
        if (!joins(previous, k, after))
            break;
        at = c.end;
    }
    return at;
}

std::size_t previous_word_start_in(const Rope& text, std::size_t to) {
    std::size_t at = std::min(to, text.len());
    while (at > 0 && kind_of(char_before(text, at).value) == CharKind::white)
        at = char_before(text, at).start;
    if (at == 0)
        return 0;
    TextChar last = char_before(text, at);
    CharKind next = kind_of(last.value);
    if (!is_word(next))
        return last.start;
    at = last.start;
    while (at > 0) {
        TextChar c = char_before(text, at);
        CharKind k = kind_of(c.value);
        if (is_word(k)) {
            next = k;
            at = c.start;
            continue;
        }
        if (c.start == 0)
            break;
        CharKind before = kind_of(char_before(text, c.start).value);
        if (!joins(before, k, next))
            break;
        at = c.start;
    }
    return at;
}

}  // namespace orsolt::ui
