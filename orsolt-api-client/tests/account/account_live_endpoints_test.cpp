/*
 * Runs the account and live telemetry calls of ApiClient against a local server with scripted
 * answers. Each test lists its routes with the replies they give in turn, makes the calls, then
 * checks the decoded records or errors and, where it matters, the requests the server recorded.
 * Together the tests pin down how paths and queries are escaped, when a call is sent again, and
 * which replies count as undecodable.
 */
#include <gtest/gtest.h>

#include "support/catalog_fixtures.hpp"
#include "support/cloud_test_server.hpp"
#include "support/test_certificates.hpp"

namespace orsolt::api {
namespace {

using testing::CloudTestServer;
using testing::json_reply;

// Makes a client that accepts the test server's certificate through the test authority and sends a
// fixed bearer token. It throws on failure because ASSERT macros need a function returning void;
// the exception fails the test that called it.
ApiClient account_client(const CloudTestServer& server) {
    HttpClientSettings settings = cloud_http_client_builder();
    settings.ca_file = testing::test_certificates().authority;
    auto client = ApiClient::create(server.url("api"), settings);
    if (!client) {
        throw std::runtime_error(client.error().text());
    }
    client->set_access_token("account-token");
    return std::move(*client);
}

// Has no "organizations" member, which the first test expects to read as an empty list. It must
// begin with a brace and hold one "user" key, since the nesting test below edits this text.
const std::string me_json =
    R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann"},)"
    R"("connection":{"clientId":"kelvanor-desktop","scopes":["read"],)"
    R"("connectedAt":"2026-05-01T10:00:00Z","lastUsedAt":"2026-05-02T10:00:00Z"},)"
    R"("uploadOrganizations":[{"id":"org-1","name":"Team"}],"role":"owner"})";

const std::string device_json =
    R"({"deviceId":"dev-1","deviceName":"Car 7","telemetryStreamId":"ts-1",)"
    R"("logicalSessionId":"ls-1","epochId":"ep-1","startedAt":"2026-05-01T10:00:00Z",)"
    R"("lastActivityAt":"2026-05-01T10:05:00Z"})";

const std::string subscription_json =
    R"({"id":"sub-1","sdpAnswer":"v=0","aklnHeader":"QUtMTg==","protocolVersion":3,)"
    R"("schemaFingerprint":"00ff","logicalSessionId":"ls-1","epochId":"ep-1",)"
    R"("expiresAt":"2026-05-01T10:10:00Z"})";

TEST(AccountAndLiveEndpoints, EveryCallReachesItsPathAndReadsItsRecord) {
    // The keys hold targets as sent, so they also check escaping. In a path segment "a.b c/é"
    // becomes "a%2Eb%20c%2F%C3%A9", dot included, while "sub-1_A" stays as it is. In a query a
    // space becomes "+", and the parameters come in the order limit, q, selection.
    CloudTestServer server({
        {"GET /api/v1/me", {json_reply(200, me_json)}},
        {"GET /api/v1/live-devices?organizationId=",
         {json_reply(200, R"({"items":[)" + device_json + R"(],"nextCursor":"n"})")}},
        {"GET /api/v1/resource-filter-options/trackDefinition?organizationId=org-1",
         {json_reply(200, R"({"tracks":[{"id":"t","name":"Ring"}],"tags":["wet"],)"
                          R"("drivers":[],"revision":"r1"})")}},
        {"GET /api/v1/upload-options?selection=event",
         {json_reply(200, R"({"items":[{"id":"e","name":"Spring"}]})")}},
        {"GET /api/v1/upload-options?limit=5&q=spa+cup&selection=session",
         {json_reply(200, R"({"items":[]})")}},
        {"POST /api/v1/live-telemetry/subscriptions/sub-1_A/complete",
         {json_reply(200, R"({"dataChannel":{"id":65535,"name":"telemetry"}})")}},
        {"POST /api/v1/live-telemetry/subscriptions/a%2Eb%20c%2F%C3%A9/renew",
         {json_reply(200, R"({"expiresAt":"2026-05-01T10:20:00Z","extra":1})")}},
        {"DELETE /api/v1/live-telemetry/subscriptions/sub%2F2", {json_reply(204, "")}},
    });
    const ApiClient client = account_client(server);

    auto me = client.me();
    ASSERT_TRUE(me.has_value()) << me.error().text();
    EXPECT_EQ(me->user.display_name, "Ann");
    EXPECT_TRUE(me->organizations.empty());
    EXPECT_EQ(me->upload_organizations.at(0).name, "Team");
    EXPECT_EQ(me->connection.scopes, std::vector<std::string>{"read"});
    // An empty organization is still sent, as "organizationId=" with nothing after it.
    auto devices = client.list_live_devices("");
    ASSERT_TRUE(devices.has_value()) << devices.error().text();
    EXPECT_EQ(devices->items.at(0).device_name, "Car 7");
    EXPECT_EQ(devices->next_cursor, "n");
    auto filters = client.resource_filter_options(FilterResourceKind::track_definition, "org-1");
    ASSERT_TRUE(filters.has_value()) << filters.error().text();
    EXPECT_EQ(filters->tracks.at(0).name, "Ring");
    EXPECT_EQ(filters->revision, "r1");
    auto events = client.upload_options({}, "event");
    ASSERT_TRUE(events.has_value()) << events.error().text();
    // The reply's item has no start time, which must read as absent rather than fail the call.
    EXPECT_EQ(events->items.at(0).starts_at, std::nullopt);
    auto sessions = client.upload_options({.limit = 5, .q = "spa cup"}, "session");
    ASSERT_TRUE(sessions.has_value()) << sessions.error().text();
    auto completed = client.complete_telemetry_subscription("sub-1_A");
    ASSERT_TRUE(completed.has_value()) << completed.error().text();
    // 65535 is the highest id that 16 bits hold; a later test has 65536 refused.
    EXPECT_EQ(completed->data_channel.id, 65535);
    EXPECT_EQ(completed->data_channel.name, "telemetry");
    auto renewed = client.renew_telemetry_subscription("a.b c/\xC3\xA9");
    ASSERT_TRUE(renewed.has_value()) << renewed.error().text();
    EXPECT_EQ(renewed->expires_at, "2026-05-01T10:20:00Z");
    EXPECT_TRUE(client.delete_telemetry_subscription("sub/2").has_value());

    const auto requests = server.requests();
    // One request for each of the eight routes, so no call was repeated.
    ASSERT_EQ(requests.size(), 8u);
    for (const auto& request : requests) {
        // This holds for the POST calls that complete and renew a subscription as well: they send
        // neither a body nor an idempotency key.
        EXPECT_TRUE(request.body.empty()) << request.target;
        EXPECT_FALSE(request.headers.contains("idempotency-key")) << request.target;
        EXPECT_EQ(request.headers.at("authorization"), "Bearer account-token");
    }
}

TEST(AccountAndLiveEndpoints, ASubscriptionIsCreatedWithItsOfferAndKeyOnEveryAttempt) {
    // The 503 comes first, so the call can succeed only by sending the request again. The next
    // test makes the same call without a key and expects no second attempt.
    CloudTestServer server({{"POST /api/v1/live-telemetry/subscriptions",
                             {json_reply(503, "{}"), json_reply(200, subscription_json)}}});
    const ApiClient client = account_client(server);
    const std::string key = "0f8e7d6c-5b4a-4321-8fed-cba987654321";
    auto created = client.create_telemetry_subscription(
        {.telemetry_stream_id = "ts-1", .sdp_offer = "v=0\r\no=- 1 1 IN IP4 0.0.0.0"}, key);
    ASSERT_TRUE(created.has_value()) << created.error().text();
    EXPECT_EQ(created->id, "sub-1");
    EXPECT_EQ(created->protocol_version, 3u);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        // In this raw string \r\n are the JSON escapes, four characters, whereas the offer passed
        // above holds a real carriage return and line feed.
        EXPECT_EQ(request.body,
                  R"({"telemetryStreamId":"ts-1","sdpOffer":"v=0\r\no=- 1 1 IN IP4 0.0.0.0"})");
        // Both attempts must carry the same key, so that the service can tell the second from a
        // new subscription.
        EXPECT_EQ(request.headers.at("idempotency-key"), key);
        EXPECT_EQ(request.headers.at("content-type"), "application/json");
    }
}

TEST(AccountAndLiveEndpoints, CompletionAndRenewalAreSentOnceAndFailuresAreTheirErrors) {
    CloudTestServer server({
        {"POST /api/v1/live-telemetry/subscriptions/s/complete", {json_reply(503, "{}")}},
        {"POST /api/v1/live-telemetry/subscriptions/s/renew", {json_reply(503, "{}")}},
        {"POST /api/v1/live-telemetry/subscriptions", {json_reply(503, "{}")}},
        {"GET /api/v1/me", {json_reply(204, "")}},
        {"GET /api/v1/live-devices?organizationId=o",
         {json_reply(200, R"({"items":[{"deviceId":"d","deviceName":null}]})")}},
        {"POST /api/v1/live-telemetry/subscriptions/c/complete",
         {json_reply(200, R"({"dataChannel":{"name":"t","id":65536}})")}},
    });
    const ApiClient client = account_client(server);
    // Each route would answer 503 again if asked, so a retry would show in the request count below
    // and not in the error.
    for (auto error : {client.complete_telemetry_subscription("s").error(),
                       client.renew_telemetry_subscription("s").error(),
                       client.create_telemetry_subscription({}, std::nullopt).error()}) {
        EXPECT_EQ(error.kind, ApiError::Kind::unexpected_status);
        EXPECT_EQ(error.status, 503);
    }
    // Must be checked before the next loop, whose calls add requests of their own.
    EXPECT_EQ(server.requests().size(), 3u) << "nothing was retried";
    // Three success statuses whose bodies do not fit: an empty 204 where a record is due, a device
    // with a null name and without its stream, session and times, and a channel id one above
    // 65535.
    for (auto error : {client.me().error(), client.list_live_devices("o").error(),
                       client.complete_telemetry_subscription("c").error()}) {
        EXPECT_EQ(error.kind, ApiError::Kind::undecodable_reply) << error.text();
    }
}

TEST(AccountAndLiveEndpoints, ANoContentCallSucceedsOnAnySuccessWithoutReadingTheBody) {
    // The replies of the first route are used in order: the loop takes 204 and 299, and
    // connection() then gets 300.
    CloudTestServer server({
        {"DELETE /api/v1/connection",
         {json_reply(204, ""), json_reply(299, "not json"), json_reply(300, "")}},
        {"DELETE /api/v1/live-telemetry/subscriptions/s%2E1", {json_reply(200, "<html>")}},
    });
    const ApiClient client = account_client(server);
    for (int i = 0; i < 2; ++i) {
        auto signed_out =
            client.send_no_content(HttpMethod::del, "v1/connection", std::nullopt, std::nullopt);
        EXPECT_TRUE(signed_out.has_value()) << signed_out.error().text();
    }
    auto redirected = client.connection();
    ASSERT_FALSE(redirected.has_value());
    // 300 is the first status past the success range, so it is reported as an error with its
    // number.
    EXPECT_EQ(redirected.error().status, 300);
    // The 200 comes with HTML, which would fail if it were decoded. The id is escaped here by hand
    // because send_no_content is given the whole path: "s.1" becomes "s%2E1".
    EXPECT_TRUE(
        client
            .send_no_content(HttpMethod::del,
                             "v1/live-telemetry/subscriptions/" + escape_path_segment("s.1"),
                             std::nullopt, std::nullopt)
            .has_value());
    EXPECT_EQ(server.requests().size(), 4u);
}

// A member the program does not know is skipped whole, however deeply the cloud nests it.
TEST(AccountAndLiveEndpoints, AReplyMemberThatIsNotReadMayNestWithoutLimit) {
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // substr(1) drops the opening brace of me_json, so the deep member comes first and must be
    // skipped before "user" is reached.
    const std::string with_deep_member = R"({"extension":)" + deep + "," + me_json.substr(1);
    std::string without_user = with_deep_member;
    // Replaces the 7 characters of "user": with another name, leaving the reply valid JSON that
    // lacks a required member.
    without_user.replace(without_user.find(R"("user":)"), 7, R"("owner":)");
    CloudTestServer server(
        {{"GET /api/v1/me", {json_reply(200, with_deep_member), json_reply(200, without_user)}}});
    const ApiClient client = account_client(server);
    auto me = client.me();
    ASSERT_TRUE(me.has_value()) << me.error().text() << ": " << me.error().detail;
    EXPECT_EQ(me->user.display_name, "Ann");
    // A reply that fails elsewhere names its own fault and place, not the depth.
    auto failed = client.me();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, ApiError::Kind::undecodable_reply);
    EXPECT_EQ(failed.error().detail,
              "missing field `user` at line 1 column " + std::to_string(without_user.size() + 1));
}

}  // namespace
}  // namespace orsolt::api
