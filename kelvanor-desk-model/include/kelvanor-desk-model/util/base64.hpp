#pragma once
// Standard base64 (RFC 4648 alphabet) with padding, decoded strictly: the length is a multiple
// of four, padding only at the end, and unused bits of the last character are zero.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvanor::desk {

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace kelvanor::desk
