#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

// A version-8 UUID from the first 16 bytes of the SHA-256 of the prefix, the
// label's length (8 bytes little-endian), the label and the payload. Equal
// inputs give equal identities; it cannot fail. Every derived identity of the
// system (channels, laps, sectors, tracks, optimal laps) comes from it, so the
// window, the service and the analysis worker name the same thing alike.
Uuid identity_digest(const Uuid& prefix, std::string_view label,
                     std::span<const std::uint8_t> payload);
Uuid identity_digest(const Uuid& prefix, std::string_view label, std::string_view payload);

}  // namespace kelvanor::application
