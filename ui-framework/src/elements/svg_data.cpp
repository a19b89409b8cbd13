/*
 * Decides from the first bytes whether data looks like an SVG document. The sniffed part must be
 * valid UTF-8 and, after leading white space, begin with an svg tag or an XML declaration; nothing
 * after that is inspected.
 */
#include "ui-framework/svg_data.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace kui {
namespace {

constexpr std::size_t sniffed_bytes = 256;

// The length of the UTF-8 character that starts at `at`, or 0 when it is malformed or cut off.
std::size_t utf8_character_length(std::span<const std::uint8_t> bytes, std::size_t at) {
    const std::uint8_t lead = bytes[at];
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint32_t code = 0;
    // The high bits of the lead byte give the length and the mask keeps its payload: 0xE2 means
    // three bytes and a starting code of 2.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((bytes[at + i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 130 to 0x20AC.
        code = (code << 6) | (bytes[at + i] & 0x3F);
    }
    // Indexed by length, the smallest code that needs that many bytes. C0 80 decodes to 0, which
    // is below 0x80, so this overlong form is refused.
    constexpr std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < shortest[length] || code > 0x10FFFF || surrogate)
        return 0;
    return length;
}

bool is_utf8(std::span<const std::uint8_t> bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8_character_length(bytes, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

bool is_white_space(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

bool is_svg_data(std::span<const std::uint8_t> bytes) {
    // Shorter input is taken whole, and empty input passes the UTF-8 test but fails the prefix
    // test below.
    const auto head = bytes.first(std::min(bytes.size(), sniffed_bytes));
    if (!is_utf8(head))
        return false;
    const auto start = std::find_if_not(head.begin(), head.end(), is_white_space);
    const std::string_view text(reinterpret_cast<const char*>(head.data()) + (start - head.begin()),
                                static_cast<std::size_t>(head.end() - start));
    return text.starts_with("<svg") || text.starts_with("<?xml");
}

}  // namespace kui
