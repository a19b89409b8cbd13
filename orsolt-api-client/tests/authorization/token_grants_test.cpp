#include <gtest/gtest.h>

#include "orsolt-api-client/device_authorization_client.hpp"
#include "support/cloud_test_server.hpp"
#include "support/sign_in_fixtures.hpp"

namespace orsolt::api {
namespace {

using namespace std::chrono_literals;
using testing::access_token_expiring_at;
using testing::CloudTestServer;
using testing::device_route;
using testing::json_reply;
using testing::oauth_error_reply;
using testing::sign_in_client;
using testing::token_reply;
using testing::token_route;

std::uint64_t seconds_now() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
}

TEST(DeviceAuthorizationRequest, PostsTheClientIdAsJsonAndReturnsTheReplyWhole) {
    CloudTestServer server(
        {{device_route, {json_reply(200, testing::device_authorization_json(5))}}});
    auto authorization = start_device_authorization(sign_in_client(server));
    ASSERT_TRUE(authorization.has_value()) << authorization.error().text();
    EXPECT_EQ(authorization->user_code, "WDJB-MJHT");
    EXPECT_EQ(authorization->device_code, "GmRhmhcxhwAzkoEqiMEg_DnyEysNkuNhszIySk9eS");
    EXPECT_EQ(authorization->verification_uri_complete,
              "https://example.com/device?user_code=WDJB-MJHT");
    EXPECT_EQ(authorization->expires_in, 1800u);
    EXPECT_EQ(authorization->interval, 5u);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"client_id":"kelvanor-desktop"})");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
    EXPECT_FALSE(requests[0].headers.contains("user-agent"));
    EXPECT_FALSE(requests[0].headers.contains("authorization"));
}

TEST(DeviceAuthorizationRequest, ARefusedOrUnreadableReplyFailsAtOnceWithoutARetry) {
    struct Case {
        testing::TestReply reply;
        std::string detail;  // before " for url (…)"
    };
    const Case cases[] = {
        {json_reply(400, R"({"error":"invalid_client"})"),
         "HTTP status client error (400 Bad Request)"},
        {json_reply(429, "{}"), "HTTP status client error (429 Too Many Requests)"},
        {json_reply(503, "{}"), "HTTP status server error (503 Service Unavailable)"},
        {json_reply(200, "<html>sign in</html>"), "error decoding response body"},
        {json_reply(200, R"({"deviceCode":"d","userCode":"u","verificationUri":"v",)"
                         R"("expiresIn":600})"),
         "error decoding response body"},
    };
    for (const Case& c : cases) {
        CloudTestServer server({{device_route, {c.reply}}});
        auto authorization = start_device_authorization(sign_in_client(server));
        ASSERT_FALSE(authorization.has_value()) << c.detail;
        EXPECT_EQ(authorization.error().kind, DeviceAuthorizationError::Kind::request_failed);
        EXPECT_EQ(authorization.error().text(),
                  "authorization request failed: " + c.detail + " for url (" +
                      server.url("auth/user_management/authorize/device") + ")");
        EXPECT_EQ(server.requests().size(), 1u) << c.detail;
    }
}

TEST(DeviceAuthorizationRequest, AConnectFailureIsARequestFailure) {
    auto client = DeviceAuthorizationClient::create(
        "id", "https://127.0.0.1:" + std::to_string(testing::closed_port()) + "/auth/");
    ASSERT_TRUE(client.has_value());
    auto authorization = start_device_authorization(*client);
    ASSERT_FALSE(authorization.has_value());
    // The HTTP client's message with the full address, and nothing of the cause after it.
    EXPECT_EQ(authorization.error().text(),
              "authorization request failed: error sending request for url (" +
                  serialize_url(client->device_authorization_url) + ")");
}

// The poll of a device sign-in meets each reply the service gives while the
// user has not yet approved, then the tokens; every request sends the form
// of the device-code grant.
TEST(DeviceCodeGrant, EachPollReadsThePendingReplyOrTheTokens) {
    const std::string access = access_token_expiring_at(seconds_now() + 3600);
    CloudTestServer server(
        {{device_route, {json_reply(200, testing::device_authorization_json(0))}},
         {token_route,
          {oauth_error_reply("authorization_pending"), oauth_error_reply("slow_down"),
           token_reply(access, "rt-1")}}});
    const DeviceAuthorizationClient client = sign_in_client(server);
    auto authorization = start_device_authorization(client);
    ASSERT_TRUE(authorization.has_value()) << authorization.error().text();
    EXPECT_EQ(authorization->interval, 0u);

    const FormFields form = device_code_form(client, *authorization);
    const TokenGrantOutcome pending = request_oauth_token(client, form);
    ASSERT_TRUE(std::holds_alternative<OAuthError>(pending));
    EXPECT_EQ(std::get<OAuthError>(pending).error, "authorization_pending");
    const TokenGrantOutcome slow = request_oauth_token(client, form);
    ASSERT_TRUE(std::holds_alternative<OAuthError>(slow));
    EXPECT_EQ(std::get<OAuthError>(slow).error, "slow_down");
    EXPECT_EQ(std::get<OAuthError>(slow).error_description, "see slow_down");
    const TokenGrantOutcome granted = request_oauth_token(client, form);
    ASSERT_TRUE(std::holds_alternative<TokenSet>(granted));
    const TokenSet& tokens = std::get<TokenSet>(granted);
    EXPECT_EQ(tokens.access_token, access);
    EXPECT_EQ(tokens.refresh_token, "rt-1");
    ASSERT_TRUE(tokens.expires_in.has_value()) << "filled in from the access token";
    EXPECT_GE(*tokens.expires_in, 3598u);
    EXPECT_LE(*tokens.expires_in, 3600u);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].body,
                  "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code"
                  "&device_code=GmRhmhcxhwAzkoEqiMEg_DnyEysNkuNhszIySk9eS"
                  "&client_id=kelvanor-desktop");
        EXPECT_EQ(requests[i].headers.at("content-type"), "application/x-www-form-urlencoded");
        // The form sets its content type alone: what it accepts is the HTTP client's default,
        // as for the device authorization request.
        EXPECT_EQ(requests[i].headers.at("accept"), requests[0].headers.at("accept"));
    }
}

TEST(DeviceCodeGrant, ADeniedOrExpiredSignInIsTheServersErrorReply) {
    for (const std::string code : {"access_denied", "expired_token"}) {
        CloudTestServer server({{token_route, {oauth_error_reply(code)}}});
        const DeviceAuthorizationClient client = sign_in_client(server);
        const TokenGrantOutcome outcome =
            request_oauth_token(client, device_code_form(client, {.device_code = "dc"}));
        ASSERT_TRUE(std::holds_alternative<OAuthError>(outcome)) << code;
        EXPECT_EQ(std::get<OAuthError>(outcome).error, code);
    }
}

// The token form is form-encoded: a space is "+", a slash "%2F".
TEST(DeviceCodeGrant, TheFormEncodesASpaceAsAPlus) {
    CloudTestServer server({{token_route, {oauth_error_reply("authorization_pending")}}});
    const DeviceAuthorizationClient client = sign_in_client(server);
    (void)request_oauth_token(client, device_code_form(client, {.device_code = "DC/1 x"}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body,
              "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code"
              "&device_code=DC%2F1+x&client_id=kelvanor-desktop");
}

TEST(RefreshTokenGrant, SendsTheRefreshFormAndReturnsTheTokens) {
    CloudTestServer server({{token_route,
                             {json_reply(200, R"({"access_token":"at","refresh_token":)"
                                              R"("rt-2","expires_in":900,"scope":["a"]})")}}});
    auto tokens = refresh_token_grant(sign_in_client(server), "rt-1");
    ASSERT_TRUE(tokens.has_value()) << tokens.error().text();
    EXPECT_EQ(tokens->access_token, "at");
    EXPECT_EQ(tokens->refresh_token, "rt-2");
    EXPECT_EQ(tokens->expires_in, 900u);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body,
              "grant_type=refresh_token&refresh_token=rt-1&client_id=kelvanor-desktop");
}

TEST(RefreshTokenGrant, AnErrorReplyIsAServerErrorAndAnyOtherBodyARequestFailure) {
    struct Case {
        testing::TestReply reply;
        std::string text;  // "{url}" stands for the token endpoint
    };
    const Case cases[] = {
        {json_reply(400, R"({"error":"invalid_grant"})"),
         "authorization server returned invalid_grant: "},
        {json_reply(400, R"({"error":"invalid_grant","error_description":null,"uri":"x"})"),
         "authorization server returned invalid_grant: "},
        {json_reply(401, R"(["invalid_client","unknown client"])"),
         "authorization server returned invalid_client: unknown client"},
        {json_reply(500, "<html>down</html>"),
         "authorization request failed: error decoding response body for url ({url})"},
        {json_reply(400, R"({"error_description":"no code"})"),
         "authorization request failed: error decoding response body for url ({url})"},
        {json_reply(200, R"({"access_token":"at"})"),
         "authorization request failed: error decoding response body for url ({url})"},
        {json_reply(200, R"({"access_token":"at","refresh_token":"rt","expires_in":3600.0})"),
         "authorization request failed: error decoding response body for url ({url})"},
    };
    for (const Case& c : cases) {
        CloudTestServer server({{token_route, {c.reply}}});
        auto tokens = refresh_token_grant(sign_in_client(server), "rt-1");
        ASSERT_FALSE(tokens.has_value()) << c.text;
        std::string expected = c.text;
        if (const auto at = expected.find("{url}"); at != std::string::npos) {
            expected.replace(at, 5, server.url("auth/user_management/authenticate"));
        }
        EXPECT_EQ(tokens.error().text(), expected);
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(TokenLifetime, IsTakenFromTheAccessTokensExpiryOnlyWhenTheReplyHasNone) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'000'000));
    const std::string payload_3600 = testing::base64url_without_padding(R"({"exp":1003600})");
    struct Case {
        const char* name;
        std::string access_token;
        std::optional<std::uint64_t> expires_in;
        std::optional<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"three parts", "h." + payload_3600 + ".s", std::nullopt, 3600},
        {"two parts", "h." + payload_3600, std::nullopt, 3600},
        {"lifetime already sent", "h." + payload_3600 + ".s", 60, 60},
        {"expired", testing::access_token_expiring_at(999'000), std::nullopt, 0},
        {"no full stop", payload_3600, std::nullopt, std::nullopt},
        {"padded payload", "h." + testing::base64url_without_padding(R"({"exp":1})") + "==.s",
         std::nullopt, std::nullopt},
        {"payload not json", "h." + testing::base64url_without_padding("exp") + ".s", std::nullopt,
         std::nullopt},
        {"negative exp", "h." + testing::base64url_without_padding(R"({"exp":-5})"), std::nullopt,
         std::nullopt},
        {"fractional exp", "h." + testing::base64url_without_padding(R"({"exp":1003600.5})"),
         std::nullopt, std::nullopt},
        {"exp as text", "h." + testing::base64url_without_padding(R"({"exp":"1003600"})"),
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        TokenSet tokens{.access_token = c.access_token, .expires_in = c.expires_in};
        derive_expires_in(tokens, now);
        EXPECT_EQ(tokens.expires_in, c.expected) << c.name;
    }
    TokenSet before_1970{.access_token = "h." + payload_3600};
    derive_expires_in(before_1970, std::chrono::system_clock::time_point(-10s));
    EXPECT_EQ(before_1970.expires_in, 1003600u);
}

TEST(DeviceAuthorizationError, TextsOfTheOutcomesOfASignIn) {
    using Kind = DeviceAuthorizationError::Kind;
    EXPECT_EQ(DeviceAuthorizationError{.kind = Kind::denied}.text(), "authorization was denied");
    EXPECT_EQ(DeviceAuthorizationError{.kind = Kind::expired}.text(), "authorization expired");
    EXPECT_EQ(DeviceAuthorizationError{.kind = Kind::cancelled}.text(),
              "authorization was cancelled");
    EXPECT_EQ((DeviceAuthorizationError{
                   .kind = Kind::server, .detail = "server_error", .description = "try later"})
                  .text(),
              "authorization server returned server_error: try later");
}

}  // namespace
}  // namespace orsolt::api
