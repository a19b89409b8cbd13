#include "kelvanor-application/uuid.hpp"

#include "kelvanor-platform/secure_random.hpp"

namespace kelvanor::application {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string invalid_character(std::string_view text, std::size_t index) {
    return "invalid character: found `" + std::string(1, text[index]) + "` at " +
           std::to_string(index + 1);
}

std::expected<Uuid, std::string> from_hex_digits(std::string_view digits,
                                                 std::string_view original) {
    Uuid id;
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = hex_value(digits[2 * i]);
        const int low = hex_value(digits[2 * i + 1]);
        if (high < 0 || low < 0) {
            const std::size_t bad = high < 0 ? 2 * i : 2 * i + 1;
            // Report the position in the caller's text, hyphens included.
            const auto position = original.find(digits[bad], 0);
            return std::unexpected(invalid_character(original, position));
        }
        id.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return id;
}

}  // namespace

Uuid Uuid::random_v4() {
    Uuid id;
    platform::fill_secure_random(id.bytes.data(), id.bytes.size());
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);
    return id;
}

bool Uuid::is_nil() const {
    for (const auto byte : bytes) {
        if (byte != 0) {
            return false;
        }
    }
    return true;
}

std::string Uuid::to_string() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

std::expected<Uuid, std::string> parse_uuid(std::string_view text) {
    if (text.size() == 32) {
        return from_hex_digits(text, text);
    }
    if (text.size() != 36) {
        if (text.find('-') != std::string_view::npos) {
            std::size_t groups = 1;
            for (const char c : text) {
                groups += c == '-' ? 1 : 0;
            }
            if (groups != 5) {
                return std::unexpected("invalid group count: expected 5, found " +
                                       std::to_string(groups));
            }
        }
        return std::unexpected("invalid length: found " + std::to_string(text.size()));
    }
    static constexpr std::size_t group_lengths[] = {8, 4, 4, 4, 12};
    std::string digits;
    std::size_t position = 0;
    for (std::size_t group = 0; group < 5; ++group) {
        const std::size_t end = text.find('-', position);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (group < 4 && end == std::string_view::npos) {
            return std::unexpected("invalid group count: expected 5, found " +
                                   std::to_string(group + 1));
        }
        const std::size_t length = stop - position;
        if (length != group_lengths[group]) {
            return std::unexpected("invalid group length in group " + std::to_string(group) +
                                   ": expected " + std::to_string(group_lengths[group]) +
                                   ", found " + std::to_string(length));
        }
        for (std::size_t i = position; i < stop; ++i) {
            if (hex_value(text[i]) < 0) {
                return std::unexpected(invalid_character(text, i));
            }
        }
        digits.append(text.substr(position, length));
        position = stop + 1;
    }
    return from_hex_digits(digits, text);
}

}  // namespace kelvanor::application
