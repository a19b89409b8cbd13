#pragma once

// The one client through which the desktop program signs the user in to the
// cloud with the OAuth 2.0 device authorization grant and refreshes the
// access token: the OAuth client identifier, the two sign-in endpoints
// resolved against the sign-in base URL, and the HTTP client built from the
// common builder settings. It never changes after construction. Its
// requests carry no bearer token and no idempotency key, and each is sent
// exactly once: the poll that repeats the device-code grant waits between
// its requests itself.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "orsolt-api-client/http_client.hpp"
#include "orsolt-api-client/records/sign_in_replies.hpp"
#include "orsolt-api-client/url_resolution.hpp"

namespace orsolt::api {

using records::DeviceAuthorization;
using records::OAuthError;
using records::TokenSet;

struct DeviceAuthorizationError {
    enum class Kind { invalid_endpoint, request_failed, denied, expired, cancelled, server };
    Kind kind = Kind::invalid_endpoint;
    // The URL parser's or the HTTP client's own text; the OAuth error code
    // for a server error.
    std::string detail{};
    std::string description{};  // the server's explanation of its error code

    // "invalid authorization endpoint: {detail}", "authorization request
    // failed: {detail}", "authorization was denied", "authorization expired",
    // "authorization was cancelled" or "authorization server returned
    // {detail}: {description}".
    std::string text() const;
};

struct DeviceAuthorizationClient {
    std::string client_id;
    AbsoluteUrl device_authorization_url;  // base + "user_management/authorize/device"
    AbsoluteUrl token_url;                 // base + "user_management/authenticate"
    std::shared_ptr<const HttpClient> http_client;

    // Parses the base as an absolute URL, resolves both endpoints, then builds
    // the HTTP client from the settings with no user agent; the first failure
    // is the result. The client id is kept as given, an empty one included.
    static std::expected<DeviceAuthorizationClient, DeviceAuthorizationError> create(
        std::string client_id, std::string_view sign_in_base_url,
        HttpClientSettings settings = cloud_http_client_builder());
};

// Posts {"client_id": …} to the device authorization endpoint once. A
// transport failure, a status from 400 to 599 or a body that is no device
// authorization is a request failure.
std::expected<DeviceAuthorization, DeviceAuthorizationError> start_device_authorization(
    const DeviceAuthorizationClient& client);

// What one token request gives: the tokens, the server's OAuth error reply,
// or a request failure.
using TokenGrantOutcome = std::variant<TokenSet, OAuthError, DeviceAuthorizationError>;

// The device-code form that the sign-in's poll sends, in its order of pairs.
FormFields device_code_form(const DeviceAuthorizationClient& client,
                            const DeviceAuthorization& authorization);

// Posts the form to the token endpoint once. A 2xx body is read as tokens
// (their lifetime filled in from the access token when the reply has none),
// any other as an OAuth error reply; a body of neither form is a request
// failure that names the endpoint and never quotes the body. `abandon`, asked
// every 50 ms while the request is in flight, ends it as a request failure.
TokenGrantOutcome request_oauth_token(const DeviceAuthorizationClient& client,
                                      const FormFields& form, std::function<bool()> abandon = {});

// Exchanges the stored refresh token for new tokens; an OAuth error reply is
// a server error with its code and description (empty when absent).
std::expected<TokenSet, DeviceAuthorizationError> refresh_token_grant(
    const DeviceAuthorizationClient& client, const std::string& refresh_token);

// When the tokens carry no lifetime, takes it from the "exp" member of the
// access token's payload (its second part, base64url without padding):
// exp minus now in whole seconds, 0 when exp is not later. Anything
// unreadable leaves the lifetime absent.
void derive_expires_in(TokenSet& tokens, std::chrono::system_clock::time_point now);

}  // namespace orsolt::api
