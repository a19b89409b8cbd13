/*
 * Lower-cases UTF-8 text by decoding one character at the front, appending its lower-case form and
 * dropping the bytes used. Malformed bytes are copied through singly, so the loop advances on
 * every round.
 */
#include "telemetry-lib/telemetry_files/unicode_text.hpp"

#include "telemetry-lib/util/utf8.hpp"
#include "unicode_lower_table.hpp"

#include <cstdint>
#include <optional>

namespace kelvanor::telemetry::unicode_text {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// Decodes one well-formed UTF-8 sequence at the start of text.
std::optional<Decoded> decode(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // Reads the first byte before any length check, so text must not be empty. The loop in
    // to_lower() ensures that.
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        return Decoded{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: C3 89 starts with 3 and becomes 0xC9.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // Indexed by sequence length, to reject characters written with more bytes than needed: C0 AF
    // decodes to 0x2F, below the 0x80 minimum for two bytes.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return Decoded{value, length};
}

}  // namespace

std::string to_lower(std::string_view text) {
    std::string out;
    // A starting size, not a limit, since a lower-case form can take more bytes, as 0x130 does
    // below.
    out.reserve(text.size());
    while (!text.empty()) {
        const auto decoded = decode(text);
        if (!decoded) {
            out.push_back(text.front());
            text.remove_prefix(1);
            continue;
        }
        if (decoded->code_point == 0x130) {
            // Capital I with dot above lowers to i followed by a combining dot.
            out.append("i\xCC\x87");
        } else {
            utf8::append_code_point(out, lower_case_of(decoded->code_point));
        }
        text.remove_prefix(decoded->length);
    }
    return out;
}

}  // namespace kelvanor::telemetry::unicode_text
