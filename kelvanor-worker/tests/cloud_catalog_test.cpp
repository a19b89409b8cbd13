#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "cloud_standin.hpp"
#include "kelvanor-worker/cloud/cloud_catalog.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "worker_process.hpp"

namespace kelvanor::worker::cloud {
namespace {

using application::ErrorCode;
using application::Json;
using application::Outcome;
using testing::call;
using testing::cloud_request;
using testing::CloudStandIn;
using testing::LoopbackServer;
using testing::ServedRequest;
using testing::ServerConnection;
using testing::TempFolder;
using testing::token;
namespace fs = std::filesystem;

// Covers the whole envelope round a result, not just the result: later tests look mainly at the
// part they vary, so a change to the domain, endpoint, echoed request or status shows up here.
TEST(CloudCatalog, OrganizationsAreTheAccountsListAndTheTokenIsItsBearer) {
    CloudStandIn cloud;
    // The answer carries a user object beside the organizations. The expected result below has no
    // such key, so the account's e-mail address must not pass through to the caller.
    cloud.route_json("GET /v1/me", 200,
                     R"({"user":{"email":"a@b"},"organizations":[{"id":"org-1","name":"Team"}]})");
    // Trailing slashes on the origin are accepted: the call still has to reach /v1/me, while the
    // endpoint in the reply repeats the origin as the caller wrote it, slashes included.
    const auto value =
        call(cloud, cloud_request(cloud.origin() + "//", {{"operation", "organizations"}}));
    // The text after << is evaluated only when the assertion fails, so error() is read only from
    // an outcome that holds an error.
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ((*value)["domain"], "orsolt_cloud_catalog");
    EXPECT_EQ((*value)["endpoint"], cloud.origin() + "//");
    EXPECT_EQ((*value)["authorization_generation"], 7);
    EXPECT_EQ((*value)["request"], Json({{"operation", "organizations"}}));
    EXPECT_EQ((*value)["result"],
              Json::parse(R"({"organizations":[{"id":"org-1","name":"Team"}]})"));
    EXPECT_EQ((*value)["status"], "complete");
    EXPECT_EQ((*value)["telemetry_loaded"], false);
    const auto request = cloud.requests().at(0);
    EXPECT_EQ(request.headers.at("authorization"), "Bearer " + token);
    EXPECT_EQ(request.headers.at("accept"), "application/json");
    EXPECT_EQ(request.headers.at("user-agent"), "Kelvanor-Assistant/0.1.0");
}

TEST(CloudCatalog, EachKindCallsItsPathWithItsQuery) {
    CloudStandIn cloud;
    // The request gives no limit, so limit=50 is filled in. The tags become one parameter each, in
    // the order given, and the & inside a&b is written %26; unescaped, it would split the tag into
    // two parameters.
    cloud.route_json("GET /v1/outings?limit=50&tag=wet&tag=dry&tag=a%26b&includeArchived=false",
                     200, R"({"items":[],"nextCursor":null})");
    cloud.route_json("GET /v1/laps/lap-9", 200, R"({"id":"lap-9"})");
    cloud.route_json("GET /v1/resource-filter-options/trackDefinition?organizationId=org-1", 200,
                     R"({"tracks":[]})");
    // The answer holds a key the device does not need (extra) and one the page does not need
    // (more), and leaves out nextCursor. The result expected below drops the first two and adds
    // nextCursor as null.
    cloud.route_json(
        "GET /v1/live-devices?organizationId=org-1", 200,
        R"({"items":[{"deviceId":"d","deviceName":"n","telemetryStreamId":"t","logicalSessionId":"l",)"
        R"("epochId":"e","startedAt":"s","lastActivityAt":"a","extra":1}],"more":true})");
    const Json list = {
        {"operation", "list"},
        {"arguments",
         {{"resource", "outings"},
          {"filters", {{"tags", {"wet", "dry", "a&b"}}, {"include_archived", false}}}}}};
    const auto listed = call(cloud, cloud_request(cloud.origin(), list));
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_EQ((*listed)["result"], Json::parse(R"({"items":[],"nextCursor":null})"));
    // The echoed request is the completed one: two filters were given, yet the reply lists 16,
    // with those left out, such as the cursor, present as null. A new filter changes this count.
    const Json& filters = (*listed)["request"]["arguments"]["filters"];
    EXPECT_EQ(filters.size(), 16u);
    EXPECT_TRUE(filters["cursor"].is_null());

    EXPECT_TRUE(call(
        cloud,
        cloud_request(cloud.origin(), {{"operation", "detail"},
                                       {"arguments", {{"resource", "laps"}, {"id", "lap-9"}}}})));
    // The resource is named track_definitions by the caller but trackDefinition in the URL. Only
    // the translated name finds the route registered above.
    EXPECT_TRUE(call(cloud, cloud_request(cloud.origin(), {{"operation", "filter_options"},
                                                           {"arguments",
                                                            {{"resource", "track_definitions"},
                                                             {"organization_id", "org-1"}}}})));
    const auto live =
        call(cloud, cloud_request(cloud.origin(), {{"operation", "live_devices"},
                                                   {"arguments", {{"organization_id", "org-1"}}}}));
    ASSERT_TRUE(live) << live.error().message;
    EXPECT_EQ((*live)["result"],
              Json::parse(R"({"items":[{"deviceId":"d","deviceName":"n","telemetryStreamId":"t",)"
                          R"("logicalSessionId":"l","epochId":"e","startedAt":"s",)"
                          R"("lastActivityAt":"a"}],"nextCursor":null})"));
}

// A live device may come as an object (unknown keys skipped) or as the array
// of its seven texts; anything else refuses the whole list.
TEST(CloudCatalog, LiveDevicesAreReadByKeyOrByPosition) {
    CloudStandIn cloud;
    const std::string seven = R"("d","n","t","l","e","s","a")";
    // Both ways of writing a device have to end in this one form, with named keys and an explicit
    // null cursor. The second accepted case also sends a previousCursor, which must not appear
    // here.
    const Json written = Json::parse(
        R"({"items":[{"deviceId":"d","deviceName":"n","telemetryStreamId":"t",)"
        R"("logicalSessionId":"l","epochId":"e","startedAt":"s","lastActivityAt":"a"}],)"
        R"("nextCursor":null})");
    struct Case {
        std::string answer;
        bool reads;
    };
    // An array must hold exactly seven texts: eight and six are refused, and so is null in place
    // of a name. The last cases show that a bare text is no device, that items must be a list even
    // when there is nothing in it, and that a cursor given as a number refuses an otherwise good
    // empty page.
    const std::vector<Case> cases = {
        {R"({"items":[[)" + seven + R"(]]})", true},
        {R"({"items":[[)" + seven + R"(]],"nextCursor":null,"previousCursor":"p"})", true},
        {R"({"items":[[)" + seven + R"(,"x"]]})", false},
        {R"({"items":[["d","n","t","l","e","s"]]})", false},
        {R"({"items":[["d",null,"t","l","e","s","a"]]})", false},
        {R"({"items":["d"]})", false},
        {R"({"items":null})", false},
        {R"({"items":[],"nextCursor":7})", false},
    };
    for (const Case& c : cases) {
        // The same route is registered again for each case, so the new answer has to take the
        // place of the one before it.
        cloud.route_json("GET /v1/live-devices?organizationId=o", 200, c.answer);
        const auto live =
            call(cloud, cloud_request(cloud.origin(), {{"operation", "live_devices"},
                                                       {"arguments", {{"organization_id", "o"}}}}));
        if (!c.reads) {
            // ASSERT rather than EXPECT: it leaves the test here, so error() is not read from an
            // outcome that holds a value.
            ASSERT_FALSE(live) << c.answer;
            EXPECT_EQ(live.error().message, "Orsolt Cloud returned an invalid live-device list.");
            continue;
        }
        ASSERT_TRUE(live) << c.answer << ": " << live.error().message;
        EXPECT_EQ((*live)["result"], written) << c.answer;
    }
}

TEST(CloudCatalog, StatusesBecomeTheirErrorsWithTheStatusAndAWaitForBusyOnes) {
    CloudStandIn cloud;
    // The wait is expected in milliseconds, while the Retry-After header counts seconds. No value
    // means that the error must carry no wait at all.
    struct Case {
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
        ErrorCode code;
        std::optional<std::uint64_t> retry;
    };
    // Only 429 and 503 are busy and carry a wait. Without a usable header it is 2000 ms, as for
    // the missing one and for "soon". A number is held between 1000 and 60,000 ms: 0 seconds is
    // raised to 1000, 120 seconds is cut from 120,000 to 60,000, and +5 is read as 5000. A status
    // with no rule of its own, such as 418, is unavailable.
    const std::vector<Case> cases = {
        {400, {}, ErrorCode::invalid_arguments, std::nullopt},
        {401, {}, ErrorCode::unavailable, std::nullopt},
        {403, {}, ErrorCode::unavailable, std::nullopt},
        {404, {}, ErrorCode::not_found, std::nullopt},
        {302, {{"Location", "https://elsewhere.invalid/"}}, ErrorCode::unavailable, std::nullopt},
        {429, {}, ErrorCode::busy, 2000},
        {503, {{"Retry-After", "0"}}, ErrorCode::busy, 1000},
        {503, {{"Retry-After", "120"}}, ErrorCode::busy, 60'000},
        {503, {{"Retry-After", "+5"}}, ErrorCode::busy, 5000},
        {503, {{"Retry-After", "soon"}}, ErrorCode::busy, 2000},
        {418, {}, ErrorCode::unavailable, std::nullopt},
    };
    for (const Case& c : cases) {
        cloud.route_json("GET /v1/me", c.status, R"({"title":"refused"})", c.headers);
        const auto refused =
            call(cloud, cloud_request(cloud.origin(), {{"operation", "organizations"}}));
        ASSERT_FALSE(refused) << c.status;
        EXPECT_EQ(refused.error().code, c.code) << c.status;
        EXPECT_EQ(refused.error().retry_after_ms, c.retry) << c.status;
        // The code alone cannot tell 401, 403, 302 and 418 apart, since they share unavailable;
        // the status in the details can.
        EXPECT_EQ(refused.error().details.at("http_status"), c.status);
    }
    EXPECT_EQ(cloud.requests().size(), cases.size());  // no retries, no redirect followed
}

TEST(CloudCatalog, AnswersAreHeldTo512KiBAndMustBeTheExpectedShape) {
    CloudStandIn cloud;
    // Builds a valid answer of exactly the given size. The fixed text takes 29 bytes, 27 before
    // the padding and 2 after it, so 524,288 needs 524,259 letters. A size below 29 would wrap
    // round, as the type is unsigned.
    const auto padded = [](std::size_t size) {
        return R"({"organizations":[],"pad":")" + std::string(size - 29, 'p') + "\"}";
    };
    // Guards the 29 above: if the fixed text is edited without it, the limit cases would miss the
    // limit by a few bytes and test something else.
    ASSERT_EQ(padded(524'288).size(), 524'288u);
    struct Case {
        std::string name;
        std::string answer;
        std::optional<std::string> message;
    };
    // The limit of 524,288 bytes is itself allowed and one byte more is not. It has to hold both
    // when the length is announced and when the body simply runs until the connection closes,
    // where only counting the received bytes can find it. The remaining cases fail in turn at
    // parsing, at the outer shape and at the organization list, each with its own message.
    const std::vector<Case> cases = {
        {"exactly the limit", testing::http_answer(200, {}, padded(524'288)), std::nullopt},
        {"announced over", testing::http_answer(200, {}, padded(524'289)),
         "The cloud response exceeds 512 KiB. Reduce the page size or narrow the filters."},
        {"streamed over", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + padded(524'289),
         "The cloud response exceeds 512 KiB. Reduce the page size or narrow the filters."},
        {"not JSON", testing::http_answer(200, {}, "{\"a\":1} x"),
         "Orsolt Cloud returned an invalid catalog response."},
        {"an array", testing::http_answer(200, {}, "[]"),
         "Orsolt Cloud returned an unexpected catalog shape."},
        {"no organizations", testing::http_answer(200, {}, R"({"organizations":{}})"),
         "Orsolt Cloud returned an invalid organization list."},
    };
    for (const Case& c : cases) {
        // The handler writes the case's bytes as they are, so a case can also choose its headers,
        // or leave out the length.
        cloud.route("GET /v1/me", [&](const ServedRequest&, ServerConnection& connection) {
            connection.write(c.answer);
        });
        const auto value =
            call(cloud, cloud_request(cloud.origin(), {{"operation", "organizations"}}));
        if (!c.message) {
            EXPECT_TRUE(value) << c.name << ": " << value.error().message;
            continue;
        }
        ASSERT_FALSE(value) << c.name;
        EXPECT_EQ(value.error().message, *c.message) << c.name;
    }
    // This device lacks epochId and has the other six keys. Unknown keys are skipped, but a
    // missing one refuses the list.
    cloud.route_json("GET /v1/live-devices?organizationId=o", 200,
                     R"({"items":[{"deviceId":"d","deviceName":"n","telemetryStreamId":"t",)"
                     R"("logicalSessionId":"l","startedAt":"s","lastActivityAt":"a"}]})");
    const auto live =
        call(cloud, cloud_request(cloud.origin(), {{"operation", "live_devices"},
                                                   {"arguments", {{"organization_id", "o"}}}}));
    ASSERT_FALSE(live);
    EXPECT_EQ(live.error().message, "Orsolt Cloud returned an invalid live-device list.");
}

// The order of the checks matters to the caller, who learns about a wrong argument before a wrong
// token, and neither may cost a request.
TEST(CloudCatalog, EnvironmentTokenAndArgumentsAreCheckedBeforeAnyCall) {
    CloudStandIn cloud;
    const Json organizations = {{"operation", "organizations"}};
    struct Case {
        std::string name;
        Json context;
        ErrorCode code;
        std::string message;
    };
    // Replaces only the token of an otherwise valid context, so a refusal can come from nothing
    // but the token or the request passed in.
    const auto with_token = [&](std::string value, Json request) {
        Json context = cloud_request(cloud.origin(), std::move(request));
        context["access_token"] = std::move(value);
        return context;
    };
    const std::string unknown = "Unknown Orsolt Cloud environment.";
    const std::string bad_token =
        "Orsolt Cloud authorization is invalid. Refresh the connection in Kelvanor.";
    Json extra_key = cloud_request(cloud.origin(), organizations);
    extra_key["extra"] = 1;
    // The origin has to match a known one apart from trailing slashes: a path, another letter case
    // or a space makes it unknown. The token must not be empty, longer than 16,384 characters or
    // hold control characters, including those above ASCII such as U+0085. "Validation first" has
    // both an empty token and a bad ID and expects the message about the ID, which fixes the order
    // of the two checks.
    const std::vector<Case> cases = {
        {"a path", cloud_request(cloud.origin() + "/v1", organizations),
         ErrorCode::invalid_arguments, unknown},
        {"upper case",
         cloud_request("HTTPS://127.0.0.1:" + std::to_string(cloud.origin().size()), organizations),
         ErrorCode::invalid_arguments, unknown},
        {"a trailing space", cloud_request(cloud.origin() + " ", organizations),
         ErrorCode::invalid_arguments, unknown},
        {"an unknown key", extra_key, ErrorCode::invalid_arguments,
         "Invalid private cloud request."},
        {"empty token", with_token("", organizations), ErrorCode::unavailable, bad_token},
        {"long token", with_token(std::string(16'385, 't'), organizations), ErrorCode::unavailable,
         bad_token},
        {"tab in token", with_token("a\tb", organizations), ErrorCode::unavailable, bad_token},
        {"C1 control in token", with_token("a\u0085b", organizations), ErrorCode::unavailable,
         bad_token},
        {"validation first",
         with_token(
             "", {{"operation", "detail"}, {"arguments", {{"resource", "laps"}, {"id", "a/b"}}}}),
         ErrorCode::invalid_arguments, "Use an exact cloud resource ID returned by the catalog."},
        {"events are no artifact",
         cloud_request(cloud.origin(), {{"operation", "download"},
                                        {"arguments",
                                         {{"resource", "events"},
                                          {"id", "e"},
                                          {"artifact_id", "a"},
                                          {"destination", "/tmp/x.kln"}}}}),
         ErrorCode::invalid_arguments,
         "Choose an outing, lap or track-definition artifact and an absolute destination "
         "filename."},
    };
    for (const Case& c : cases) {
        const auto refused = call(cloud, c.context);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name;
        EXPECT_EQ(refused.error().message, c.message) << c.name;
    }
    // This has to come before the successful call below, which does leave a request behind.
    EXPECT_TRUE(cloud.requests().empty());
    // The longest token allowed, one character shorter than the one refused above, so the limit is
    // pinned from both sides.
    cloud.route_json("GET /v1/me", 200, R"({"organizations":[]})");
    EXPECT_TRUE(call(cloud, with_token(std::string(16'384, 't'), organizations)));
}

TEST(CloudCatalog, TransportFailuresAreBusyForTwoSeconds) {
    CloudStandIn cloud;
    // A server whose certificate this client does not trust.
    const auto untrusted = handle_cloud_catalog_request(
        cloud_request(cloud.origin(), {{"operation", "organizations"}}),
        {.known = {{.origin = cloud.origin()}}});
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().code, ErrorCode::busy);
    EXPECT_EQ(untrusted.error().retry_after_ms, 2000u);
    EXPECT_EQ(untrusted.error().message,
              "The Orsolt Cloud request failed. Check connectivity and retry after a pause.");
    // Says nothing for 15.5 seconds, which must stay longer than the client's own time limit, or
    // the failure would no longer be the timeout. It makes this test slow by design.
    cloud.route("GET /v1/me", [](const ServedRequest&, ServerConnection&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15'500));
    });
    const auto slow = call(cloud, cloud_request(cloud.origin(), {{"operation", "organizations"}}));
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().message, "Orsolt Cloud timed out. Retry after a pause.");
    EXPECT_EQ(slow.error().retry_after_ms, 2000u);
}

TEST(CloudCatalog, TheRealWorkerNeverShowsTheToken) {
    // Both contexts carry the token and are refused, one for its origin and one for an ID with a
    // space. Error paths are where a context could easily be echoed, so the reply and the error
    // output are both searched.
    testing::WorkerProcess worker({"--persistent"}, true);
    for (const Json& context :
         {cloud_request("https://unknown.invalid", {{"operation", "organizations"}}),
          cloud_request(
              "http://127.0.0.1:8080",
              {{"operation", "detail"}, {"arguments", {{"resource", "laps"}, {"id", "a b"}}}})}) {
        const Json reply = worker.request("cloud_catalog", context);
        EXPECT_EQ(reply["error"]["code"], "invalid_arguments") << reply.dump();
        EXPECT_EQ(reply.dump().find(token), std::string::npos);
        EXPECT_EQ(worker.standard_error().find(token), std::string::npos);
    }
    // The persistent worker goes on waiting for requests while its input is open, so the input is
    // closed before the exit status is asked for. Only then is the error output final and can be
    // compared with nothing.
    worker.close_input();
    EXPECT_EQ(worker.exit_status(), 0);
    EXPECT_EQ(worker.standard_error(), "");
}

// Keeps the order of the list, so comparing the result checks the number and order of the origins
// as well as their text.
std::vector<std::string> origins_of(const CloudEnvironments& environments) {
    std::vector<std::string> origins;
    for (const CloudEnvironment& environment : environments.known) {
        origins.push_back(environment.origin);
    }
    return origins;
}

// The shipped program calls exactly the three origins, each through the system's authorities;
// no variable of its environment adds another, so a loopback cloud named in one is unknown and
// hears nothing.
TEST(CloudCatalog, TheShippedWorkerCallsOnlyTheThreeKnownOrigins) {
    EXPECT_EQ(origins_of(known_cloud_environments()),
              (std::vector<std::string>{"https://api.orsolt-telemetry.com",
                                        "https://api.development.orsolt-telemetry.com",
                                        "http://127.0.0.1:8080"}));
    for (const CloudEnvironment& environment : known_cloud_environments().known) {
        EXPECT_FALSE(environment.ca_file) << environment.origin;
    }
    CloudStandIn cloud;
    cloud.route_json("GET /v1/me", 200, R"({"organizations":[]})");
    for (const char* variable : {"KELVANOR_CLOUD_LOOPBACK_ORIGIN", "KELVANOR_TEST_CLOUD_ORIGIN"}) {
        ::setenv(variable, cloud.origin().c_str(), 1);
    }
    // The worker is started between setting and removing the variables: it inherits them, while
    // workers started by later tests in this process do not.
    testing::WorkerProcess worker({"--persistent"}, true);
    for (const char* variable : {"KELVANOR_CLOUD_LOOPBACK_ORIGIN", "KELVANOR_TEST_CLOUD_ORIGIN"}) {
        ::unsetenv(variable);
    }
    const Json reply = worker.request(
        "cloud_catalog", cloud_request(cloud.origin(), {{"operation", "organizations"}}));
    EXPECT_EQ(reply["error"]["code"], "invalid_arguments") << reply.dump();
    EXPECT_EQ(reply["error"]["message"], "Unknown Orsolt Cloud environment.");
    EXPECT_TRUE(cloud.requests().empty());
    worker.close_input();
    EXPECT_EQ(worker.exit_status(), 0);
}

// Two clouds on this machine with the same test certificate: the one named with the test
// authority is trusted, the other is still checked against the system's authorities.
TEST(CloudCatalog, AnEnvironmentsAuthorityServesOnlyItsOwnCalls) {
    CloudStandIn named;
    CloudStandIn other;
    for (CloudStandIn* cloud : {&named, &other}) {
        cloud->route_json("GET /v1/me", 200, R"({"organizations":[]})");
    }
    // The entry without an authority comes first and the one with it second, so using the first
    // entry's settings for both origins, or the last entry's, would fail one of the two calls.
    const CloudEnvironments environments{
        .known = {{.origin = other.origin()},
                  {.origin = named.origin(), .ca_file = testing::test_authority()}}};
    const Json organizations = {{"operation", "organizations"}};
    // The call that uses the test authority goes first. If the authority stayed in force after it,
    // the second call would succeed and the test would fail.
    const auto trusted =
        handle_cloud_catalog_request(cloud_request(named.origin(), organizations), environments);
    EXPECT_TRUE(trusted) << trusted.error().message;
    const auto untrusted =
        handle_cloud_catalog_request(cloud_request(other.origin(), organizations), environments);
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().message,
              "The Orsolt Cloud request failed. Check connectivity and retry after a pause.");
    // The refused cloud has no request recorded because the certificate is checked before any HTTP
    // is sent, so the bearer token never left either.
    EXPECT_EQ(named.requests().size(), 1U);
    EXPECT_TRUE(other.requests().empty());
}

// The worker as the tests build it calls the cloud on this machine that its starter names, as
// it calls a known environment, and never shows the token.
TEST(CloudCatalog, TheTestBuildOfTheWorkerCallsTheLoopbackCloudItsStarterNames) {
    CloudStandIn cloud;
    cloud.route_json("GET /v1/me", 200,
                     R"({"user":{"email":"a@b"},"organizations":[{"id":"org-1","name":"Team"}]})");
    ::setenv("KELVANOR_TEST_CLOUD_ORIGIN", cloud.origin().c_str(), 1);
    ::setenv("KELVANOR_TEST_CLOUD_CA_FILE", testing::test_authority().c_str(), 1);
    // Starts the program built for tests instead of the default one. Unlike the shipped worker
    // above, it takes the origin and its authority from these variables, which are needed only
    // while it starts.
    testing::WorkerProcess worker({"--persistent"}, true, KELVANOR_ANALYSIS_LOOPBACK_CLOUD_PROGRAM);
    ::unsetenv("KELVANOR_TEST_CLOUD_ORIGIN");
    ::unsetenv("KELVANOR_TEST_CLOUD_CA_FILE");
    const Json reply = worker.request(
        "cloud_catalog", cloud_request(cloud.origin() + "/", {{"operation", "organizations"}}));
    EXPECT_EQ(reply["value"]["result"],
              Json::parse(R"({"organizations":[{"id":"org-1","name":"Team"}]})"))
        << reply.dump();
    // ASSERT, because the next line reads the first request and there has to be one.
    ASSERT_EQ(cloud.requests().size(), 1U);
    EXPECT_EQ(cloud.requests().at(0).headers.at("authorization"), "Bearer " + token);
    worker.close_input();
    EXPECT_EQ(worker.exit_status(), 0);
    EXPECT_EQ(worker.standard_error().find(token), std::string::npos);
}

}  // namespace
}  // namespace kelvanor::worker::cloud
