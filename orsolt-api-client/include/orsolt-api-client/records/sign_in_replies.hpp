#pragma once

// The replies of the sign-in service, read only, with the snake_case keys of
// OAuth: the tokens a grant hands out, the device authorization that starts a
// sign-in, and the error reply of the token endpoint. Unknown keys (camelCase
// spellings of the known ones included) are skipped; texts are kept as sent.

#include <cstdint>
#include <optional>
#include <string>

#include "kelvanor-application/records/record_declaration.hpp"

namespace orsolt::api::records {

using kelvanor::application::RecordSpec;

// A successful reply of the token endpoint.
struct TokenSet {
    std::string access_token{};
    std::string refresh_token{};
    std::optional<std::string> organization_id{};
    std::optional<std::string> token_type{};
    std::optional<std::uint64_t> expires_in{};  // seconds, as sent
    static const RecordSpec<TokenSet>& spec();
};

// The reply that starts a device sign-in.
struct DeviceAuthorization {
    std::string device_code{};
    std::string user_code{};
    std::string verification_uri{};
    std::optional<std::string> verification_uri_complete{};
    std::uint64_t expires_in = 0;             // seconds from the reply
    std::optional<std::uint64_t> interval{};  // seconds between polls; none is left to the poll
    static const RecordSpec<DeviceAuthorization>& spec();
};

// Any other reply of the token endpoint.
struct OAuthError {
    std::string error{};
    std::optional<std::string> error_description{};
    static const RecordSpec<OAuthError>& spec();
};

}  // namespace orsolt::api::records
