// The read-only rope queries of the pointer (a double click's word, a triple click's line) and of
// the indent guides.

#include "orsolt-ui/input/rope_ext.hpp"

#include "orsolt-ui/input/utf_text.hpp"

namespace orsolt::ui {

namespace {

// How far a double click's selection reaches each way from the clicked character.
constexpr std::size_t word_scan_limit_chars = 128;

enum class CharClass : std::uint8_t { word = 0, whitespace = 1, newline = 2, other = 3 };

bool in(char32_t c, char32_t low, char32_t high) {
    return c >= low && c <= high;
}

CharClass char_class(char32_t c) {
    // The word ranges come first, so U+00D7 and U+00F7 count as word characters.
    if (c == U'_' || in(c, U'0', U'9') || in(c, U'a', U'z') || in(c, U'A', U'Z') ||
        in(c, 0x00C0, 0x024F) || in(c, 0x0300, 0x036F) || in(c, 0x0400, 0x04FF) ||
        in(c, 0x1E00, 0x1EFF))
        return CharClass::word;
    if (c == U'\n' || c == U'\r')
        return CharClass::newline;
    if (in(c, 0x09, 0x0C) || c == U' ' || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
        in(c, 0x2000, 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
        c == 0x3000)
        return CharClass::whitespace;
    return CharClass::other;
}

struct TextChar {
    char32_t value = 0;
    std::size_t length = 0;  // UTF-8 bytes
};

// The character starting at `offset` (a character boundary inside the text).
TextChar char_at(std::string_view text, std::size_t offset) {
    const std::size_t end = ceil_char_boundary(text, offset + 1);
    const std::vector<char32_t> decoded = decode_utf8(text.substr(offset, end - offset));
    return {decoded.empty() ? U'\uFFFD' : decoded.front(), end - offset};
}

// The character ending at `offset` (a character boundary after the text's start).
TextChar char_before(std::string_view text, std::size_t offset) {
    return char_at(text, floor_char_boundary(text, offset - 1));
}

}  // namespace

ByteRange line_range_at(const Rope& rope, std::size_t offset) {
    const std::size_t row = point_of_offset(rope, offset).row;
    return {row_start(rope, row), row_end(rope, row)};
}

std::optional<ByteRange> word_range_in(std::string_view text, std::size_t offset) {
    const std::size_t at = floor_char_boundary(text, offset);
    if (at >= text.size())
        return std::nullopt;
    const TextChar clicked = char_at(text, at);
    const CharClass cls = char_class(clicked.value);
    ByteRange range{at, at + clicked.length};
    // Punctuation and line breaks are selected alone; words and blanks as whole runs.
    if (cls != CharClass::word && cls != CharClass::whitespace)
        return range;
    for (std::size_t n = 0; n < word_scan_limit_chars && range.start > 0; ++n) {
        const TextChar previous = char_before(text, range.start);
        if (char_class(previous.value) != cls)
            break;
        range.start -= previous.length;
    }
    for (std::size_t n = 0; n < word_scan_limit_chars && range.end < text.size(); ++n) {
        const TextChar next = char_at(text, range.end);
        if (char_class(next.value) != cls)
            break;
        range.end += next.length;
    }
    return range;
}

std::optional<ByteRange> word_range_at(const Rope& rope, std::size_t offset) {
    // The scan never reaches further than its limit of four-byte characters each way.
    constexpr std::size_t reach = (word_scan_limit_chars + 1) * 4;
    const std::size_t at = snap_offset(rope, offset, SnapSide::before);
    const std::size_t from = snap_offset(rope, at > reach ? at - reach : 0, SnapSide::before);
    const std::string window = rope.slice(from, at + reach);
    std::optional<ByteRange> range = word_range_in(window, at - from);
    if (range) {
        range->start += from;
        range->end += from;
    }
    return range;
}

std::size_t indent_width(std::size_t tab_size, std::string_view line) {
    std::size_t width = 0;
    for (char c : line) {
        if (c == '\t')
            width += tab_size;
        else if (c == ' ')
            width += 1;
        else
            break;
    }
    return width;
}

}  // namespace orsolt::ui
