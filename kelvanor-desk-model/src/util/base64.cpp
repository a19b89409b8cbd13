/*
 * Decodes padded base64 strictly, gathering six bits per character and emitting a byte whenever
 * eight are held. Whitespace, stray characters or a length not divisible by four give nullopt;
 * empty text gives an empty vector.
 */
#include "kelvanor-desk-model/util/base64.hpp"

namespace kelvanor::desk {
namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    // At most two signs count as padding; a third reaches sextet and is refused.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int value = sextet(text[i]);
        if (value < 0) {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> held));
            // Drops the emitted bits, leaving only the remainder for the final check: "QQ=="
            // yields byte 65 with remainder 0, while "QR==" leaves 1 and is refused.
            bits &= (1u << held) - 1;
        }
    }
    if (bits != 0) {
        return std::nullopt;  // a second encoding of the same bytes
    }
    return bytes;
}

}  // namespace kelvanor::desk
