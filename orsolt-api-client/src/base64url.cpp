/*
 * Decodes base64url text without padding into bytes, six bits per character, and accepts just one
 * spelling for each byte string. The "=" sign has no digit value, so padded text is refused.
 */
#include "orsolt-api-client/base64url.hpp"

namespace orsolt::api {
namespace {

constexpr int no_digit = -1;

int digit_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '-') {
        return 62;
    }
    if (c == '_') {
        return 63;
    }
    return no_digit;
}

std::unexpected<std::string> invalid() {
    return std::unexpected(std::string("invalid base64url text"));
}

}  // namespace

std::expected<std::string, std::string> decode_base64url(std::string_view text) {
    // One character left over after groups of four holds 6 bits, too few for a byte.
    if (text.size() % 4 == 1) {
        return invalid();
    }
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned bits = 0;
    int bit_count = 0;
    for (const char c : text) {
        const int digit = digit_value(c);
        if (digit == no_digit) {
            return invalid();
        }
        // "TWE" gives 19, 22 and 4, thus the bytes "Ma" and two spare zero bits. "TWF" leaves the
        // spare bits 01 and is refused below.
        bits = (bits << 6) | static_cast<unsigned>(digit);
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            out += static_cast<char>((bits >> bit_count) & 0xffu);
        }
    }
    // The bits after the last whole byte must be zero, so each byte string
    // has exactly one written form.
    if ((bits & ((1u << bit_count) - 1u)) != 0) {
        return invalid();
    }
    return out;
}

}  // namespace orsolt::api
