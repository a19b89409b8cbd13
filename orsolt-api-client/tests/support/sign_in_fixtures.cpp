/*
 * Builds the replies, tokens and client that sign-in tests need by pasting values into fixed JSON
 * text. The pasted strings are not escaped, so they must hold no quotes or backslashes. A test
 * puts the replies into a CloudTestServer's routes, then hands the running server to
 * sign_in_client, which takes the address from it.
 */
#include "support/sign_in_fixtures.hpp"

#include <stdexcept>

#include "support/test_certificates.hpp"

namespace orsolt::api::testing {

std::string device_authorization_json(int interval) {
    return R"({"device_code":"GmRhmhcxhwAzkoEqiMEg_DnyEysNkuNhszIySk9eS",)"
           R"("user_code":"WDJB-MJHT","verification_uri":"https://example.com/device",)"
           R"("verification_uri_complete":"https://example.com/device?user_code=WDJB-MJHT",)"
           R"("expires_in":1800,"interval":)" +
           std::to_string(interval) + "}";
}

// The two codes that tell a device to keep polling get 400 and other codes 401, so "access_denied"
// gives 401 with the description "see access_denied".
TestReply oauth_error_reply(const std::string& code) {
    return json_reply(code == "slow_down" || code == "authorization_pending" ? 400 : 401,
                      R"({"error":")" + code + R"(","error_description":"see )" + code + R"("})");
}

TestReply token_reply(const std::string& access_token, const std::string& refresh_token) {
    return json_reply(200, R"({"access_token":")" + access_token + R"(","refresh_token":")" +
                               refresh_token + R"(","token_type":"Bearer"})");
}

TestReply no_events_reply() {
    return json_reply(200, R"({"items":[],"revision":"r"})");
}

std::string base64url_without_padding(const std::string& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : bytes) {
        bits = (bits << 8) | static_cast<unsigned char>(c);
        count += 8;
        while (count >= 6) {
            count -= 6;
            text += alphabet[(bits >> count) & 63];
        }
    }
    // Two or four bits can be left over; zeros fill them up to six. "M" (01001101) writes 010011
    // as T, then 01 becomes 010000 and is written as Q: "TQ", without "=".
    if (count > 0) {
        text += alphabet[(bits << (6 - count)) & 63];
    }
    return text;
}

std::string access_token_expiring_at(std::uint64_t exp) {
    return base64url_without_padding(R"({"alg":"none"})") + "." +
           base64url_without_padding(R"({"sub":"u-1","exp":)" + std::to_string(exp) + "}") +
           ".c2ln";
}

DeviceAuthorizationClient sign_in_client(const CloudTestServer& server,
                                         HttpClientSettings settings) {
    // Replaces any ca_file the caller set, since the server's certificate is signed by the test
    // authority.
    settings.ca_file = test_certificates().authority;
    auto client =
        DeviceAuthorizationClient::create("kelvanor-desktop", server.url("auth/"), settings);
    if (!client) {
        throw std::runtime_error(client.error().text());
    }
    return std::move(*client);
}

}  // namespace orsolt::api::testing
