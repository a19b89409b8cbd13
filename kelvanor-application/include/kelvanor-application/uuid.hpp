#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kelvanor::application {

// A 128-bit identity, written as 36-character lower-case hyphenated text.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid nil() { return {}; }
    // A random (version 4) id from the system's secure random source.
    static Uuid random_v4();

    bool is_nil() const;
    std::string to_string() const;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

// Reads the hyphenated form (any letter case) or the 32-digit simple form.
// The error text names what is wrong, e.g. "invalid length: found 3".
std::expected<Uuid, std::string> parse_uuid(std::string_view text);

}  // namespace kelvanor::application
