#pragma once

// Replies of a device's catalog service in the gRPC-web framing: frames of a
// flag byte, a 4-byte big-endian length and the payload; at most one data
// frame (flag 0), then exactly one trailer (flag 0x80) whose `grpc-status`
// line says how the call ended. The device's status becomes the error a
// caller reports; any malformed reply is the one invalid-reply error.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::worker {

// `unavailable` "The device returned an invalid gRPC-web response. Check the
// exact RPC origin.".
application::ApplicationError invalid_grpc_web_reply();

// None for status 0; the mapped error with {"grpc_status": n} in its details
// for another status; the invalid-reply error for a text that is not an
// unsigned 32-bit decimal number (an optional plus sign, then digits only).
std::optional<application::ApplicationError> grpc_status_error(std::string_view status);

// The payload of the data frame of a reply that finished with status 0.
std::expected<std::vector<std::uint8_t>, application::ApplicationError> decode_grpc_web_reply(
    std::span<const std::uint8_t> body);

}  // namespace kelvanor::worker
