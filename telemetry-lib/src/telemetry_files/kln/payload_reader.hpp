#pragma once

#include <cstdint>
#include <span>

#include "telemetry_files/kln/native_content.hpp"
#include "telemetry_files/kln/payload_cursor.hpp"

namespace kelvanor::telemetry::kln {

inline constexpr std::uint8_t written_version = 4;

// Decodes a whole inflated payload: the tag "KLN2" and a version byte (1 to 4),
// or the legacy compact record when the tag is missing.
// With a source, the payload's bytes are produced while they are read (see
// PayloadSource) and given back batch by batch.
Read<NativeContent> read_payload(std::span<const std::uint8_t> payload,
                                 PayloadSource* source = nullptr);

// Versions 2 to 4; the cursor stands after the version byte.
Read<NativeContent> read_common_payload(PayloadCursor& cursor, std::uint8_t version);

// Version 1; the cursor stands after the version byte.
Read<NativeContent> read_version1_payload(PayloadCursor& cursor);

// The whole payload as one compact legacy record.
Read<NativeContent> decode_legacy_payload(std::span<const std::uint8_t> payload);

}  // namespace kelvanor::telemetry::kln
