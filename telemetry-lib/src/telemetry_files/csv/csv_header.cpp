/*
 * Splits a header cell into a channel name and an optional unit, and supplies the Unicode
 * white-space trimming this relies on. Trimming decodes whole UTF-8 characters from both ends
 * inward and returns a view into the caller's text, so that text must outlive the result. The
 * header parser copies what it keeps into strings.
 */
#include "telemetry-lib/telemetry_files/csv/csv_header.hpp"

#include <cstdint>

namespace kelvanor::telemetry {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes the character starting at `at` (the text is valid UTF-8).
char32_t decode_at(std::string_view text, std::size_t at, std::size_t& length) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
        length = 1;
        return b;
    }
    length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (at + length > text.size()) {
        // A character cut off by the end of the text becomes U+FFFD, which is not white space, so
        // trimming stops there.
        length = 1;
        return 0xFFFD;
    }
    // Keeps only the lead byte's payload bits: the mask is 0x1F for length 2, 0x0F for 3 and 0x07
    // for 4.
    char32_t c = b & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    return c;
}

// Start of the character that ends just before `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
    // Needs end > 0, or the subtraction wraps; the trimming loop ensures it with end > begin.
    std::size_t at = end - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

// A printable ASCII byte: neither white space nor part of a longer character.
bool is_printable_ascii(char c) {
    return c > 0x20 && c < 0x7F;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
    // Most cells are bare numbers: nothing to trim at either end.
    if (text.empty() || (is_printable_ascii(text.front()) && is_printable_ascii(text.back()))) {
        return text;
    }
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        if (!is_white_space(decode_at(text, begin, length))) {
            break;
        }
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = previous_start(text, end);
        std::size_t length = 0;
        if (!is_white_space(decode_at(text, start, length))) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

CsvHeader parse_csv_header(std::string_view cell) {
    static constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    std::string_view text = trim_unicode_whitespace(cell);
    // The mark is not in the white-space list, so trimming leaves it in place; repeated marks are
    // dropped too.
    while (text.starts_with(byte_order_mark)) {
        text.remove_prefix(byte_order_mark.size());
    }
    // The last '[' opens the unit: "a [b] [c]" gives the name "a [b]" and the unit "c", while "a
    // []" gives "a" and no unit.
    const std::size_t open = text.rfind('[');
    if (open != std::string_view::npos && text.ends_with(']')) {
        CsvHeader header;
        header.name = std::string(trim_unicode_whitespace(text.substr(0, open)));
        const std::string_view unit =
            trim_unicode_whitespace(text.substr(open + 1, text.size() - open - 2));
        if (!unit.empty()) {
            header.unit = std::string(unit);
        }
        return header;
    }
    return CsvHeader{std::string(text), std::nullopt};
}

}  // namespace kelvanor::telemetry
