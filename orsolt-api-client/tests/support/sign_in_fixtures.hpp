#pragma once

// The sign-in service on the test server: its two endpoints under "auth/",
// a device authorization reply, OAuth error replies in the form the token
// endpoint sends them while a device sign-in waits or ends, and access
// tokens whose payload carries a chosen expiry.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "orsolt-api-client/device_authorization_client.hpp"
#include "support/cloud_test_server.hpp"

namespace orsolt::api::testing {

inline constexpr char device_route[] = "POST /auth/user_management/authorize/device";
inline constexpr char token_route[] = "POST /auth/user_management/authenticate";

// A device authorization with user code "WDJB-MJHT" polled every `interval` seconds.
std::string device_authorization_json(int interval);
// {"error": code, "error_description": …} with the status the service gives it.
TestReply oauth_error_reply(const std::string& code);
// The token reply for the given tokens, without a lifetime.
TestReply token_reply(const std::string& access_token, const std::string& refresh_token);

// Every event listing answered with an empty page: a sign-in ends listing the team's events
// and those running now.
inline constexpr char events_route[] = "GET /v1/events*";
TestReply no_events_reply();

// "header.payload.signature" whose payload is {"exp": exp}, base64url without padding.
std::string access_token_expiring_at(std::uint64_t exp);
std::string base64url_without_padding(const std::string& bytes);

// A client of the server's sign-in endpoints that trusts the test authority.
DeviceAuthorizationClient sign_in_client(const CloudTestServer& server,
                                         HttpClientSettings settings = cloud_http_client_builder());

}  // namespace orsolt::api::testing
