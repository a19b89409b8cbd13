// Word steps read the text one character at a time from the cursor outward and stop after the
// first piece, so a step costs the length of that piece and of the blanks before it, not of the
// rest of the text.

#include "orsolt-ui/input/word_boundaries.hpp"
#include "input/word_break_class.hpp"

#include <algorithm>
#include <iterator>

namespace orsolt::ui {

namespace {

using CharKind = WordBreakClass;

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
    return word_break_class(c);
}

bool clings(CharKind k) {
    return k == CharKind::extend || k == CharKind::joiner;
}

bool is_letter(CharKind k) {
    return k == CharKind::letter || k == CharKind::pictographic_letter ||
           k == CharKind::hebrew_letter;
}

bool is_pictograph(CharKind k) {
    return k == CharKind::pictograph || k == CharKind::pictographic_letter;
}

// The characters a word is made of: letters, digits, katakana and the connectors between them.
bool is_word(CharKind k) {
    return is_letter(k) || k == CharKind::digit || k == CharKind::katakana ||
           k == CharKind::connector;
}

// Whether a character of kind `right` stays in the word after one of kind `left`: letters and
// digits run together, katakana with katakana, and a connector with any of them on either side.
bool continues(CharKind left, CharKind right) {
    const auto alnum = [](CharKind k) { return is_letter(k) || k == CharKind::digit; };
    if (alnum(left) && alnum(right))
        return true;
    if (left == CharKind::katakana && right == CharKind::katakana)
        return true;
    return (right == CharKind::connector && is_word(left)) ||
           (left == CharKind::connector && is_word(right));
}

bool is_mid(CharKind k) {
    return k == CharKind::mid_both || k == CharKind::mid_letter || k == CharKind::mid_number ||
           k == CharKind::single_quote || k == CharKind::double_quote;
}

// Whether `mid` between `left` and `right` keeps them in one word.
bool joins(CharKind left, CharKind mid, CharKind right) {
    const bool between_both = mid == CharKind::mid_both || mid == CharKind::single_quote;
    if (between_both || mid == CharKind::mid_letter)
        if (is_letter(left) && is_letter(right))
            return true;
    if (between_both || mid == CharKind::mid_number)
        if (left == CharKind::digit && right == CharKind::digit)
            return true;
    return mid == CharKind::double_quote && left == CharKind::hebrew_letter &&
           right == CharKind::hebrew_letter;
}

// An apostrophe after a Hebrew letter belongs to its word, whatever follows it.
bool keeps_quote(CharKind left, CharKind mid) {
    return left == CharKind::hebrew_letter && mid == CharKind::single_quote;
}

bool ends_with_joiner(const Rope& text, std::size_t at) {
    return at > 0 && char_before(text, at).value == 0x200D;
}

// Whether a space of kind `right` at `at` runs on from one of kind `left` right before it (a
// mark between them ends the run).
bool spaces_run_on(const Rope& text, CharKind left, CharKind right, std::size_t at) {
    return left == CharKind::space && right == CharKind::space &&
           kind_of(char_before(text, at).value) == CharKind::space;
}

// The kind of the character at `at`, looking past the marks that cling to it (none cling to a
// line end); `end` is moved past them.
CharKind kind_at(const Rope& text, std::size_t at, std::size_t* end) {
    TextChar c = char_from(text, at);
    CharKind k = kind_of(c.value);
    std::size_t e = c.end;
    while (k != CharKind::line_end && e < text.len() && clings(kind_of(char_from(text, e).value)))
        e = char_from(text, e).end;
    if (end != nullptr)
        *end = e;
    return k;
}

// The end of the piece that starts at `at`.
std::size_t piece_end(const Rope& text, std::size_t at) {
    const std::size_t len = text.len();
    std::size_t end = at;
    CharKind previous = kind_at(text, at, &end);
    if (previous == CharKind::regional && end < len &&
        kind_of(char_from(text, end).value) == CharKind::regional)
        (void)kind_at(text, end, &end);
    while (end < len) {
        std::size_t next = end;
        const CharKind k = kind_at(text, end, &next);
        // A joiner keeps the pictograph after it, whatever it follows.
        const bool joined = is_pictograph(k) && ends_with_joiner(text, end);
        if (joined || continues(previous, k) || spaces_run_on(text, previous, k, end)) {
            previous = k;
            end = next;
            continue;
        }
        if (is_mid(k) && next < len && joins(previous, k, kind_at(text, next, nullptr))) {
            end = next;
            continue;
        }
        if (!keeps_quote(previous, k))
            break;
        previous = k;
        end = next;
    }
    return end;
}

// The start of the character before `at` that the marks before `at` cling to.
std::size_t base_before(const Rope& text, std::size_t at) {
    std::size_t start = char_before(text, at).start;
    while (start > 0 && clings(kind_of(char_from(text, start).value))) {
        const TextChar before = char_before(text, start);
        if (kind_of(before.value) == CharKind::line_end)
            break;
        start = before.start;
    }
    return start;
}

// Whether the flag letter at `at` is the second of a pair: flag letters pair from the start of
// their run.
bool closes_flag_pair(const Rope& text, std::size_t at) {
    std::size_t run = 0;
    for (std::size_t s = at;; s = base_before(text, s)) {
        ++run;
        if (s == 0 || kind_of(char_from(text, base_before(text, s)).value) != CharKind::regional)
            break;
    }
    return run % 2 == 0;
}

// The start of the piece that ends at `at`.
std::size_t piece_start(const Rope& text, std::size_t at) {
    std::size_t start = base_before(text, at);
    CharKind next = kind_of(char_from(text, start).value);
    while (start > 0) {
        const std::size_t before = base_before(text, start);
        const CharKind k = kind_of(char_from(text, before).value);
        if (continues(k, next) || keeps_quote(k, next) || spaces_run_on(text, k, next, start)) {
            next = k;
            start = before;
            continue;
        }
        if (is_mid(k) && before > 0) {
            const std::size_t left = base_before(text, before);
            const CharKind l = kind_of(char_from(text, left).value);
            if (joins(l, k, next)) {
                next = l;
                start = left;
                continue;
            }
        }
        // A pictograph after a joiner joins whatever the joiner clings to.
        if (is_pictograph(next) && ends_with_joiner(text, start)) {
            next = k;
            start = before;
            continue;
        }
        if (next == CharKind::regional && k == CharKind::regional && closes_flag_pair(text, start))
            start = before;
        break;
    }
    return start;
}

// Whether every character from `from` to `to` is white space.
bool white_space_only(const Rope& text, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to;) {
        const TextChar c = char_from(text, at);
        if (!is_unicode_white_space(c.value))
            return false;
        at = c.end;
    }
    return true;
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
    std::size_t at = std::min(from, text.len());
    while (at < text.len()) {
        const std::size_t end = piece_end(text, at);
        if (!white_space_only(text, at, end))
            return end;
        at = end;
    }
    return text.len();
}

std::size_t previous_word_start_in(const Rope& text, std::size_t to) {
    std::size_t at = std::min(to, text.len());
    while (at > 0) {
        const std::size_t start = piece_start(text, at);
        if (!white_space_only(text, start, at))
            return start;
        at = start;
    }
    return 0;
}

}  // namespace orsolt::ui
