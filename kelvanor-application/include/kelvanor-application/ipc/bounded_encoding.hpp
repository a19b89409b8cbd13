#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

inline constexpr std::size_t request_frame_limit = 1'048'576;   // 1 MiB
inline constexpr std::size_t response_frame_limit = 8'388'608;  // 8 MiB

inline constexpr const char* response_limit_message =
    "Result exceeds the response limit; paginate or narrow the request.";

// The compact JSON text of the value, or limit_exceeded when it is longer than
// `limit` bytes (a text of exactly `limit` bytes is accepted).
std::expected<std::string, ApplicationError> encode_result_within_limit(const Json& value,
                                                                        std::size_t limit);

// The length of the value's compact JSON text when it is at most `limit`
// bytes, else nothing; a value far over the limit costs no more than the
// limit to measure.
std::optional<std::size_t> encoded_size_within_limit(const Json& value, std::size_t limit);

// The same check for a text that is already encoded.
std::expected<std::string, ApplicationError> keep_within_limit(std::string encoded,
                                                               std::size_t limit);

}  // namespace kelvanor::application
