/*
 * Turns a display name into a usable file name, or reports that nothing is left of it. The name
 * first passes through file_name_chars, which returns valid UTF-8, and is then decoded into code
 * points with their byte lengths. Dots and white space are counted off from both ends in code
 * points and bytes together, so the final cut falls on a character boundary.
 */
#include "kelvanor-desk-model/util/desktop_helpers.hpp"

#include "kelvanor-desk-model/util/name_rules.hpp"

namespace kelvanor::desk {
namespace {

struct CodePoint {
    char32_t value = 0;
    std::size_t length = 1;
};

// Decodes one code point of valid UTF-8.
CodePoint decode_at(std::string_view text, std::size_t at) {
    // The cast keeps bytes from 0x80 up positive where char is signed; the comparisons and shifts
    // below rely on it.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    // The lead byte tells the length. For C3 A9, 0x03 shifted by six joined with 0x29 gives 0xE9
    // in two bytes.
    if (lead < 0xE0) {
        return {static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F)), 2};
    }
    if (lead < 0xF0) {
        return {static_cast<char32_t>(((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) |
                                      (byte(2) & 0x3F)),
                3};
    }
    return {static_cast<char32_t>(((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) |
                                  ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F)),
            4};
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Tabs and line breaks are already underscores when they get here, so they are kept, while a
// no-break space is trimmed.
bool is_trimmed(char32_t c) {
    return c == U'.' || is_white_space(c);
}

}  // namespace

// " a/b. " becomes "a_b", and ".." has nothing left and gives nullopt.
std::optional<std::string> sanitize_file_name(std::string_view text) {
    const std::string replaced = file_name_chars(text);
    std::vector<CodePoint> points;
    // The step reads the length just pushed, so the increment depends on the body having run.
    for (std::size_t at = 0; at < replaced.size(); at += points.back().length)
        points.push_back(decode_at(replaced, at));
    std::size_t first = 0;
    std::size_t begin_byte = 0;
    while (first < points.size() && is_trimmed(points[first].value)) {
        begin_byte += points[first++].length;
    }
    std::size_t last = points.size();
    std::size_t end_byte = replaced.size();
    // Stopping at first keeps a name made of trimmed characters alone from being counted off
    // twice.
    while (last > first && is_trimmed(points[last - 1].value)) {
        end_byte -= points[--last].length;
    }
    if (first == last) {
        return std::nullopt;
    }
    return replaced.substr(begin_byte, end_byte - begin_byte);
}

}  // namespace kelvanor::desk
