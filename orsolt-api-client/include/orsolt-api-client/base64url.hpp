#pragma once

// Base64url decoding without padding (the URL-safe alphabet with "-" and
// "_"), as the sign-in tokens' parts are written.

#include <expected>
#include <string>
#include <string_view>

namespace orsolt::api {

// The decoded bytes; "invalid base64url text" for a character outside the
// alphabet, a padding sign, a length that leaves one character over, or
// left-over bits that are not zero.
std::expected<std::string, std::string> decode_base64url(std::string_view text);

}  // namespace orsolt::api
