#pragma once

// The messages of a device's configuration service in the protobuf binary
// encoding (proto3). Every declared field is a UTF-8 string (wire type 2); an
// absent one reads as empty and the last occurrence of a repeated one counts.
// Undeclared fields are skipped by their wire type, groups to a nesting depth
// of 100; anything malformed (a declared field of another wire type, wire
// types 6 and 7, field number 0, varints over 10 bytes, lengths past the end,
// text that is not UTF-8, unbalanced groups) refuses the whole message.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::worker::devices {

struct DeviceStatus {
    std::string id;          // 1
    std::string name;        // 2
    std::string ui_version;  // 3
    std::string public_key;  // 5
};

struct ListReply {
    std::string outings_json;  // 1
};

struct GetReply {
    std::string outing_json;      // 1
    std::string recordings_json;  // 2
};

// What makes a message unreadable; no caller shows it.
struct DecodeFailure {
    std::string_view reason;
};

// Field 1 with the outing's identity; nothing for an empty one.
std::vector<std::uint8_t> encode_get_request(std::string_view id);

std::expected<DeviceStatus, DecodeFailure> decode_status(std::span<const std::uint8_t> payload);
std::expected<ListReply, DecodeFailure> decode_list_reply(std::span<const std::uint8_t> payload);
std::expected<GetReply, DecodeFailure> decode_get_reply(std::span<const std::uint8_t> payload);

// 1 to 128 bytes, each an ASCII letter or digit, an underscore or a hyphen.
bool is_valid_identifier(std::string_view text);

// The device's identity must be an identifier, its name at most 1024 bytes
// and its public key at most 4096 ("The device returned incompatible outing
// metadata. Update Orsolt and retry.", unavailable); with an expected
// identity, the reported one must equal it byte for byte ("The connected
// device has a different identity. Inspect the connection before retrying.",
// conflict).
std::expected<void, application::ApplicationError> check_device_status(
    const DeviceStatus& status, const std::optional<std::string>& expected_device_id);

}  // namespace kelvanor::worker::devices
