// Word steps read the text one character at a time from the cursor outward and stop after the
// first piece, so a step costs the length of that piece and of the blanks before it, not of the
// rest of the text.

#include "orsolt-ui/input/word_boundaries.hpp"

#include <algorithm>
#include <iterator>

namespace orsolt::ui {

namespace {

enum class CharKind {
    letter,
    digit,
    white,
    mid_letter,
    mid_number,
    mid_both,
    other,
    extend,
    joiner,
    ideograph,
    katakana,
    pictograph,
    regional,
};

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

// Characters outside ASCII whose word-break class is not that of a letter, in ascending order.
// Marks, joiners and variation selectors cling to the character before them; ideographs,
// hiragana and pictographs stand alone; katakana runs are one piece; flag letters pair up.
struct KindRange {
    char32_t low;
    char32_t high;
    CharKind kind;
};

constexpr KindRange kind_ranges[] = {
    {0xA1, 0xA9, CharKind::other},           {0xAB, 0xB4, CharKind::other},
    {0xB6, 0xB6, CharKind::other},           {0xB7, 0xB7, CharKind::mid_letter},
    {0xB8, 0xB9, CharKind::other},           {0xBB, 0xBF, CharKind::other},
    {0xD7, 0xD7, CharKind::other},           {0xF7, 0xF7, CharKind::other},
    {0x0300, 0x036F, CharKind::extend},      {0x0483, 0x0489, CharKind::extend},
    {0x0591, 0x05BD, CharKind::extend},      {0x0610, 0x061A, CharKind::extend},
    {0x064B, 0x065F, CharKind::extend},      {0x0E31, 0x0E31, CharKind::extend},
    {0x0E34, 0x0E3A, CharKind::extend},      {0x0E47, 0x0E4E, CharKind::extend},
    {0x1AB0, 0x1AFF, CharKind::extend},      {0x1DC0, 0x1DFF, CharKind::extend},
    {0x200C, 0x200C, CharKind::extend},      {0x200D, 0x200D, CharKind::joiner},
    {0x2010, 0x2018, CharKind::other},       {0x2019, 0x2019, CharKind::mid_both},
    {0x201A, 0x2027, CharKind::other},       {0x2030, 0x203B, CharKind::other},
    {0x203C, 0x203C, CharKind::pictograph},  {0x203D, 0x2048, CharKind::other},
    {0x2049, 0x2049, CharKind::pictograph},  {0x204A, 0x205E, CharKind::other},
    {0x20D0, 0x20FF, CharKind::extend},      {0x2122, 0x2122, CharKind::pictograph},
    {0x2139, 0x2139, CharKind::pictograph},  {0x2190, 0x21FF, CharKind::other},
    {0x2300, 0x23FF, CharKind::pictograph},  {0x2500, 0x25FF, CharKind::other},
    {0x2600, 0x27BF, CharKind::pictograph},  {0x2B00, 0x2BFF, CharKind::pictograph},
    {0x3001, 0x303F, CharKind::other},       {0x3040, 0x309F, CharKind::ideograph},
    {0x30A0, 0x30FF, CharKind::katakana},    {0x31F0, 0x31FF, CharKind::katakana},
    {0x3400, 0x4DBF, CharKind::ideograph},   {0x4E00, 0x9FFF, CharKind::ideograph},
    {0xF900, 0xFAFF, CharKind::ideograph},   {0xFE00, 0xFE0F, CharKind::extend},
    {0xFE20, 0xFE2F, CharKind::extend},      {0xFF01, 0xFF0F, CharKind::other},
    {0xFF66, 0xFF9F, CharKind::katakana},    {0x1F000, 0x1F1E5, CharKind::pictograph},
    {0x1F1E6, 0x1F1FF, CharKind::regional},  {0x1F200, 0x1F3FA, CharKind::pictograph},
    {0x1F3FB, 0x1F3FF, CharKind::extend},    {0x1F400, 0x1FAFF, CharKind::pictograph},
    {0x20000, 0x3FFFF, CharKind::ideograph}, {0xE0020, 0xE007F, CharKind::extend},
    {0xE0100, 0xE01EF, CharKind::extend},
};

CharKind kind_of(char32_t c) {
    if (in(c, U'0', U'9'))
        return CharKind::digit;
    if (in(c, U'a', U'z') || in(c, U'A', U'Z') || c == U'_')
        return CharKind::letter;
    if (is_unicode_white_space(c))
        return CharKind::white;
    if (c == U'\'' || c == U'.')
        return CharKind::mid_both;
    if (c == U':')
        return CharKind::mid_letter;
    if (c == U',' || c == U';')
        return CharKind::mid_number;
    if (c < 0x80)
        return CharKind::other;
    const auto* range = std::upper_bound(std::begin(kind_ranges), std::end(kind_ranges), c,
                                         [](char32_t v, const KindRange& r) { return v < r.low; });
    if (range != std::begin(kind_ranges) && c <= (range - 1)->high)
        return (range - 1)->kind;
    // Every other character is taken as a letter of its script.
    return CharKind::letter;
}

bool clings(CharKind k) {
    return k == CharKind::extend || k == CharKind::joiner;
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

// The kind of the character at `at`, looking past the marks that cling to it; `end` is moved
// past them.
CharKind kind_at(const Rope& text, std::size_t at, std::size_t* end) {
    TextChar c = char_from(text, at);
    CharKind k = kind_of(c.value);
    std::size_t e = c.end;
    while (e < text.len() && clings(kind_of(char_from(text, e).value)))
        e = char_from(text, e).end;
    if (end != nullptr)
        *end = e;
    return k;
}

// The end of the piece that starts at `at` with a character that is not white space.
std::size_t piece_end(const Rope& text, std::size_t at) {
    const std::size_t len = text.len();
    std::size_t end = at;
    const CharKind first = kind_at(text, at, &end);
    if (first == CharKind::regional) {
        if (end < len && kind_of(char_from(text, end).value) == CharKind::regional)
            (void)kind_at(text, end, &end);
        return end;
    }
    if (first == CharKind::katakana) {
        while (end < len && kind_of(char_from(text, end).value) == CharKind::katakana)
            (void)kind_at(text, end, &end);
        return end;
    }
    if (!is_word(first)) {
        // A joiner between pictographs keeps a sequence of them together.
        while (end < len && char_before(text, end).value == 0x200D &&
               kind_of(char_from(text, end).value) == CharKind::pictograph)
            (void)kind_at(text, end, &end);
        return end;
    }
    CharKind previous = first;
    while (end < len) {
        std::size_t next = end;
        const CharKind k = kind_at(text, end, &next);
        if (is_word(k)) {
            previous = k;
            end = next;
            continue;
        }
        if (next >= len || !joins(previous, k, kind_at(text, next, nullptr)))
            break;
        end = next;
    }
    return end;
}

// The start of the character before `at` that the marks before `at` cling to.
std::size_t base_before(const Rope& text, std::size_t at) {
    std::size_t start = char_before(text, at).start;
    while (start > 0 && clings(kind_of(char_from(text, start).value)))
        start = char_before(text, start).start;
    return start;
}

// The start of the piece that ends at `at` with a character that is not white space.
std::size_t piece_start(const Rope& text, std::size_t at) {
    std::size_t start = base_before(text, at);
    const CharKind last = kind_of(char_from(text, start).value);
    if (last == CharKind::regional) {
        // Flag letters pair from the start of their run.
        std::size_t run = 0;
        for (std::size_t s = start;; s = base_before(text, s)) {
            ++run;
            if (s == 0 ||
                kind_of(char_from(text, base_before(text, s)).value) != CharKind::regional)
                break;
        }
        return run % 2 == 0 ? base_before(text, start) : start;
    }
    if (last == CharKind::katakana) {
        while (start > 0 &&
               kind_of(char_from(text, base_before(text, start)).value) == CharKind::katakana)
            start = base_before(text, start);
        return start;
    }
    if (!is_word(last)) {
        while (last == CharKind::pictograph && start > 0 &&
               char_before(text, start).value == 0x200D) {
            const std::size_t joined = base_before(text, char_before(text, start).start);
            if (kind_of(char_from(text, joined).value) != CharKind::pictograph)
                break;
            start = joined;
        }
        return start;
    }
    CharKind next = last;
    while (start > 0) {
        const std::size_t before = base_before(text, start);
        const CharKind k = kind_of(char_from(text, before).value);
        if (is_word(k)) {
            next = k;
            start = before;
            continue;
        }
        if (before == 0 ||
            !joins(kind_of(char_from(text, base_before(text, before)).value), k, next))
            break;
        start = before;
    }
    return start;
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
    return at == len ? len : piece_end(text, at);
}

std::size_t previous_word_start_in(const Rope& text, std::size_t to) {
    std::size_t at = std::min(to, text.len());
    while (at > 0 && kind_of(char_before(text, at).value) == CharKind::white)
        at = char_before(text, at).start;
    return at == 0 ? 0 : piece_start(text, at);
}

}  // namespace orsolt::ui
