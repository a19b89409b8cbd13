#pragma once

// The one client through which the desktop program signs the user in to the
// cloud with the OAuth 2.0 device authorization grant and refreshes the
// access token: the OAuth client identifier, the two sign-in endpoints
// resolved against the sign-in base URL, and the HTTP client built from the
// common builder settings. It never changes after construction.

#include <expected>
#include <memory>
#include <string>

#include "orsolt-api-client/http_client.hpp"
#include "orsolt-api-client/url_resolution.hpp"

namespace orsolt::api {

struct DeviceAuthorizationError {
    enum class Kind { invalid_endpoint, request_failed };
    Kind kind = Kind::invalid_endpoint;
    std::string detail;  // the URL parser's or the HTTP client's own text

    // "invalid authorization endpoint: {detail}" or "authorization request failed: {detail}".
    std::string text() const;
};

struct DeviceAuthorizationClient {
    std::string client_id;
    AbsoluteUrl device_authorization_url;  // base + "user_management/authorize/device"
    AbsoluteUrl token_url;                 // base + "user_management/authenticate"
    std::shared_ptr<const HttpClient> http_client;

    // Parses the base as an absolute URL, resolves both endpoints, then builds
    // the HTTP client; the first failure is the result. The client id is kept
    // as given, an empty one included.
    static std::expected<DeviceAuthorizationClient, DeviceAuthorizationError> create(
        std::string client_id, std::string_view sign_in_base_url);
};

}  // namespace orsolt::api
