/*
 * Encodes bytes as padded Base64, three bytes to four characters, with an empty input giving an
 * empty string.
 */
#include "support/base64_encoding.hpp"

#include <algorithm>
#include <string_view>

namespace kelvanor::desk::live_telemetry {
namespace {

constexpr std::string_view base64_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t bits = std::uint32_t{bytes[at]} << 16;
        if (n > 1)
            bits |= std::uint32_t{bytes[at + 1]} << 8;
        if (n > 2)
            bits |= bytes[at + 2];
        // A group of n bytes gives n + 1 digits and is filled up with '='. The single byte 0x4D
        // gives the digits 19 and 16, so "TQ==".
        for (std::size_t i = 0; i < 4; ++i)
            text.push_back(i <= n ? base64_alphabet[(bits >> (18 - 6 * i)) & 63] : '=');
    }
    return text;
}

}  // namespace kelvanor::desk::live_telemetry
