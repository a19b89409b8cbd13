/*
 * Drives the real clients over TLS against a local test server and checks both what the caller
 * gets back and what reached the server. Each route holds a list of replies that are used in turn,
 * the last one repeating, and the server records the requests and connections it sees. A call
 * passes through the token check, the building of the request, the handshake, the retries and then
 * the decoding of the reply, and the tests stop it at each of these stages. Request counts matter
 * as much as results, since they show whether a call was retried, refused early or abandoned.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"
#include "orsolt-api-client/api_client.hpp"
#include "orsolt-api-client/device_authorization_client.hpp"
#include "orsolt-api-client/reply_decoding.hpp"
#include "support/cloud_test_server.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/test_certificates.hpp"

namespace orsolt::api {
namespace {

using kelvanor::application::records::cloud_catalog::EventSummary;
using testing::CloudTestServer;
using testing::json_reply;
using testing::problem_reply;
using testing::TestReply;

// The trace test searches captured lines for this whole string, so it must stay unlike anything a
// URL, header name or error text would contain by itself.
constexpr char token[] = "tok-3f9a1c-secret";

// Starts from the common cloud settings and trusts the authority behind the test server's
// certificate. Without that authority the handshake fails, as the "system authorities" case
// further down shows.
HttpClientSettings test_settings() {
    HttpClientSettings settings = cloud_http_client_builder();
    settings.ca_file = testing::test_certificates().authority;
    return settings;
}

// Gives a client that is ready to send. A base URL that is refused throws instead of returning an
// error, so the test fails with the reason and callers need no check of their own. Settings are
// taken by value and must be complete before this call; changing them afterwards does not reach
// the client.
ApiClient signed_in_client(const std::string& base, HttpClientSettings settings = test_settings()) {
    auto client = ApiClient::create(base, std::move(settings));
    if (!client) {
        throw std::runtime_error(client.error().text());
    }
    client->set_access_token(token);
    return std::move(*client);
}

// Carries a member, "extra", beyond the ones the tests read, and still decodes as a problem, so
// unknown members must not make the decoder fail. Its own status stays 429 even where a test sends
// it with a 404 reply.
const char* const problem_body =
    R"({"type":"https://errors.example/quota","title":"Too many","status":429,"code":"quota",)"
    R"("detail":"Upload quota reached","requestId":"r-1","extra":true})";

// The base has a path of its own, "api", which must survive the join. Both "v1/me" and "//v1/me"
// end up at /api/v1/me: leading slashes neither replace the base path nor leave an empty segment
// behind.
TEST(SendPath, SendsTheBearerTokenToThePathBelowTheBase) {
    CloudTestServer server({{"GET /api/v1/me", {json_reply(200, "{}")}}});
    const ApiClient client = signed_in_client(server.url("api"));
    for (const char* path : {"v1/me", "//v1/me"}) {
        auto reply = client.send_with_retry({.path = path});
        ASSERT_TRUE(reply.has_value()) << reply.error().text();
        EXPECT_EQ(reply->status, 200);
    }
    const auto requests = server.requests();
    // The size is asserted before the first element is read, because ASSERT leaves the test while
    // EXPECT would go on to index an empty list.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.at("authorization"), std::string("Bearer ") + token);
    EXPECT_FALSE(requests[0].headers.contains("idempotency-key"));
    EXPECT_TRUE(requests[0].body.empty());
}

// A missing token is found before any connection is used, so the error has its own kind and is not
// a transport failure. Setting a token and clearing it again brings the client back to the same
// state as one that never had a token.
TEST(SendPath, WithoutATokenNothingIsSent) {
    CloudTestServer server({});
    auto client = ApiClient::create(server.url(), test_settings());
    ASSERT_TRUE(client.has_value());
    auto reply = client->send_with_retry({.path = "v1/me"});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().kind, ApiError::Kind::missing_access_token);
    client->set_access_token(token);
    client->clear_access_token();
    EXPECT_FALSE(client->send_with_retry({.path = "v1/me"}).has_value());
    EXPECT_TRUE(server.requests().empty());
}

// The URL is parsed once, in create, so a client that exists has a usable base and send errors
// never have to report this kind.
TEST(SendPath, ABadBaseUrlIsRefusedAtCreation) {
    auto client = ApiClient::create("not a url", test_settings());
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error().kind, ApiError::Kind::invalid_base_url);
    EXPECT_EQ(client.error().text(), "invalid Orsolt API base URL: relative URL without a base");
}

// A POST may repeat its effect, so it is retried only when it carries an idempotency key. The
// first call has none and stops after one 503; the second has one and makes four attempts, which
// gives 1 + 4 = 5 requests.
TEST(SendPath, OnlyRetryableRequestsAreTriedAgainAndTheKeyStaysTheSame) {
    const TestReply busy = json_reply(503, "{}");
    CloudTestServer server({{"POST /v1/imports", {busy}}});
    const ApiClient client = signed_in_client(server.url());
    const Json body = Json::object();

    auto once =
        client.send_with_retry({.method = HttpMethod::post, .path = "v1/imports", .body = body});
    ASSERT_TRUE(once.has_value());
    EXPECT_EQ(once->status, 503);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(server.requests()[0].body, "{}");

    const std::string key = "0b7e6a0c-5c2a-4f7e-9a51-2a4f0c6d1e23";
    auto keyed = client.send_with_retry(
        {.method = HttpMethod::post, .path = "v1/imports", .body = body, .idempotency_key = key});
    ASSERT_TRUE(keyed.has_value());
    EXPECT_EQ(keyed->status, 503);  // the fourth attempt's reply, returned as it is
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    // Starts at 1 to skip the call without a key. The key must be the same on all four attempts,
    // since a new one for each would make the cloud see four separate imports.
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].headers.at("idempotency-key"), key);
    }
}

// The token is read once at the start of a call and used for all its attempts. If it were read
// again for each attempt, the second would fail here with missing_access_token instead of going on
// to the third reply, the 200.
TEST(SendPath, ClearingTheTokenDuringAWaitStopsOnlyLaterCalls) {
    const TestReply busy = json_reply(503, "{}");
    CloudTestServer server({{"GET /v1/me", {busy, busy, json_reply(200, "{}")}}});
    const ApiClient client = signed_in_client(server.url());
    // The token goes once the first attempt has been answered, while the call
    // waits before its second.
    std::thread clearer([&client, &server] {
        while (server.requests().empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        client.clear_access_token();
    });
    auto reply = client.send_with_retry({.path = "v1/me"});
    // The join comes before the first ASSERT: a failing ASSERT returns from the test, and
    // destroying a std::thread that is still joinable ends the whole program.
    clearer.join();
    ASSERT_TRUE(reply.has_value()) << reply.error().text();
    EXPECT_EQ(reply->status, 200);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.headers.at("authorization"), std::string("Bearer ") + token);
    }
    EXPECT_EQ(client.send_with_retry({.path = "v1/me"}).error().kind,
              ApiError::Kind::missing_access_token);
}

TEST(SendPath, TooManyRequestsWaitsForRetryAfterThenSucceeds) {
    TestReply limited = problem_reply(429, problem_body);
    // Zero seconds lets the second attempt follow at once, so the test does not sit through a
    // back-off. The 429 is used up inside the call, and the caller sees only the final 200.
    limited.headers.emplace_back("Retry-After", "0");
    CloudTestServer server({{"GET /v1/events/e1", {limited, json_reply(200, "{}")}}});
    const ApiClient client = signed_in_client(server.url());
    auto reply = client.send_with_retry({.path = "v1/events/e1"});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(server.requests().size(), 2u);
}

// A cancel that lands while the call waits out a Retry-After ends the call there: no further
// attempt reaches the cloud. The flag reaches the call through the request or through the
// client's copy for the work; a flag set before the call sends nothing at all.
TEST(SendPath, ACallAbandonedWhileItWaitsToRetryEndsThereWithoutAnotherAttempt) {
    using Way = std::function<std::expected<HttpResponse, ApiError>(const ApiClient&, CancelFlag)>;
    struct Case {
        const char* name;
        int status;
        Way call;
    };
    const std::vector<Case> cases = {
        {"the request's flag, 429", 429,
         [](const ApiClient& client, CancelFlag flag) {
             return client.send_with_retry({.path = "v1/me", .cancel = std::move(flag)});
         }},
        {"the client's flag, 503", 503,
         [](const ApiClient& client, CancelFlag flag) {
             return client.abandoned_when(std::move(flag)).send_with_retry({.path = "v1/me"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestReply busy = json_reply(c.status, "{}");
        // The pause is 30 seconds, the longest the retry rule allows, while the cancel comes
        // within milliseconds of the first request. A call that looked at its flag only between
        // waits would sleep through the pause, make a second attempt and fail the request count.
        busy.headers.emplace_back("Retry-After", "30");
        CloudTestServer server({{"GET /v1/me", {busy}}});
        const ApiClient client = signed_in_client(server.url());
        const CancelFlag flag = new_cancel_flag();
        // The flag is captured by copy, and setting that copy ends the call that holds another, so
        // copies must share one state. Waiting for the first request makes sure the cancel does
        // not land before anything was sent, which is the separate case at the end of this test.
        std::thread canceller([&server, flag] {
            while (server.requests().empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            cancel_flag_set(flag);
        });
        auto reply = c.call(client, flag);
        canceller.join();
        ASSERT_FALSE(reply.has_value()) << "the call waited out the cloud's pause";
        EXPECT_EQ(reply.error().kind, ApiError::Kind::transport);
        // An abandoned call reads like any other failed request. A caller that needs to tell a
        // cancel from a network failure has to look at its own flag, as the kind and the text do
        // not differ.
        EXPECT_EQ(reply.error().text(),
                  "Orsolt API request failed: error sending request for url (" +
                      server.url("v1/me") + ")");
        EXPECT_EQ(server.requests().size(), 1u);
    }
    CloudTestServer server({{"GET /v1/me", {json_reply(200, "{}")}}});
    const CancelFlag set = new_cancel_flag();
    cancel_flag_set(set);
    // Uses me() instead of send_with_retry, which shows that the flag given to the client also
    // covers its ready-made calls. The server has a 200 waiting, so only the flag can explain the
    // failure.
    auto reply = signed_in_client(server.url()).abandoned_when(set).me();
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().kind, ApiError::Kind::transport);
    EXPECT_TRUE(server.requests().empty());
}

// A 401 is not retryable, and send_with_retry hands it back as a reply, not as an error. Turning
// it into an ApiError is a second step, error_from_reply, where the problem's detail becomes the
// text a user sees.
TEST(SendPath, UnauthorizedIsReturnedAtOnceAsTheProblem) {
    CloudTestServer server({{"GET /v1/me",
                             {problem_reply(401, R"({"type":"t","title":"Unauthorized",)"
                                                 R"("status":401,"code":"expired",)"
                                                 R"("detail":"Access token expired",)"
                                                 R"("requestId":"r"})")}}});
    const ApiClient client = signed_in_client(server.url());
    auto reply = client.send_with_retry({.path = "v1/me"});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(server.requests().size(), 1u);
    const ApiError error = error_from_reply(*reply);
    ASSERT_EQ(error.kind, ApiError::Kind::problem);
    EXPECT_EQ(error.status, 401);
    EXPECT_EQ(error.problem->code, "expired");
    EXPECT_EQ(error.text(), "Access token expired");
}

TEST(ReplyDecoding, ProblemDocumentsNeedTheirExactMediaTypeAndAValidBody) {
    struct Case {
        std::optional<std::string> content_type;
        std::string body;
        ApiError::Kind kind;
        std::string text;
    };
    // Parameters after the media type are allowed, but the type itself is compared with its letter
    // case. A body that is not JSON, or that lacks members such as detail, falls back to
    // unexpected_status and its general wording instead of giving a half-filled problem.
    const Case cases[] = {
        {"application/problem+json", problem_body, ApiError::Kind::problem, "Upload quota reached"},
        {"application/problem+json; charset=utf-8", problem_body, ApiError::Kind::problem,
         "Upload quota reached"},
        {"Application/Problem+JSON", problem_body, ApiError::Kind::unexpected_status,
         "Orsolt Cloud returned 404 Not Found with an unexpected response"},
        {"application/problem+json", "{not json", ApiError::Kind::unexpected_status,
         "Orsolt Cloud returned 404 Not Found with an unexpected response"},
        {"application/problem+json", R"({"title":"no detail"})", ApiError::Kind::unexpected_status,
         "Orsolt Cloud returned 404 Not Found with an unexpected response"},
        {std::nullopt, "gone", ApiError::Kind::unexpected_status,
         "Orsolt Cloud returned 404 Not Found with an unexpected response"},
    };
    for (const Case& c : cases) {
        const HttpResponse reply{.status = 404, .content_type = c.content_type, .body = c.body};
        const ApiError error = error_from_reply(reply);
        EXPECT_EQ(error.kind, c.kind) << c.content_type.value_or("(none)") << " " << c.body;
        EXPECT_EQ(error.text(), c.text);
        // The fallback keeps the body as received, so what the cloud said can still be found even
        // though the text leaves it out.
        if (error.kind == ApiError::Kind::unexpected_status) {
            EXPECT_EQ(error.body, c.body);
        }
    }
}

TEST(ReplyDecoding, ASuccessThatIsNotTheRecordIsUndecodable) {
    // Covers an empty body with 200 and with 204, JSON of the wrong shape, and JSON that is cut
    // short and holds a broken byte. The statuses are written as long and the bodies as
    // std::string because the braced list needs all its pairs to have one type.
    for (const auto& [status, body] :
         {std::pair{200L, std::string()}, std::pair{204L, std::string()},
          std::pair{200L, std::string("[1,2]")},
          std::pair{201L, std::string("{\"id\":\"\xFF\"")}}) {
        const HttpResponse reply{.status = status, .url = "https://h/v1/events/e", .body = body};
        auto event = decode_json_reply<EventSummary>(reply);
        ASSERT_FALSE(event.has_value());
        EXPECT_EQ(event.error().kind, ApiError::Kind::undecodable_reply);
        EXPECT_EQ(event.error().status, status);
        EXPECT_EQ(event.error().url, "https://h/v1/events/e");
        EXPECT_EQ(event.error().expected_type, "EventSummary");
        // The body is kept in its repaired form: the FF byte of the last case is stored as U+FFFD,
        // so the error holds valid UTF-8 whatever the cloud sent.
        EXPECT_EQ(event.error().body, lossy_utf8(body));
        EXPECT_FALSE(event.error().detail.empty());
    }
    // The status is judged before the body is decoded. A 500 is therefore unexpected_status, and
    // undecodable_reply is left for successes that do not hold the record.
    const HttpResponse failed{.status = 500, .body = "boom"};
    EXPECT_EQ(decode_json_reply<EventSummary>(failed).error().kind,
              ApiError::Kind::unexpected_status);
}

TEST(TransportFailures, ConnectTimeOutCutTlsAndCertificateAreToldApart) {
    using Kind = TransportError::Kind;
    using Cause = TransportError::Cause;
    TestReply slow = json_reply(200, "{}");
    // Must stay well above the 200 ms read timeout of the quick settings, or the reply would
    // arrive in time and the slow case would succeed.
    slow.delay = std::chrono::milliseconds(2500);
    TestReply cut = json_reply(200, R"({"items":[],"nextCursor":null,"previousCursor":null})");
    cut.cut = true;
    CloudTestServer server({{"POST /v1/slow", {slow}}, {"GET /v1/cut", {cut}}});
    // Speaks HTTP without TLS, so a client that opens with a handshake gets no valid answer to it.
    // This gives Kind::tls, as opposed to a certificate that was received and then refused.
    CloudTestServer plain({}, CloudTestServer::Mode::plain_http);

    HttpClientSettings quick = test_settings();
    quick.read_timeout = std::chrono::milliseconds(200);
    HttpClientSettings stranger = test_settings();
    stranger.ca_file = testing::test_certificates().stranger_authority;
    const std::string plain_as_tls = "https://127.0.0.1:" + std::to_string(plain.port()) + "/";

    struct Case {
        const char* name;
        std::string base;
        HttpClientSettings settings;
        RequestDescription request;
        Kind kind;
        Cause cause;
    };
    // The last two cases fail for one reason reached in two ways: the client trusts another
    // authority, or only those of the system. The refused case needs a port on which nothing
    // listens, so that the failure comes before any handshake.
    const Case cases[] = {
        {"refused",
         "https://127.0.0.1:" + std::to_string(testing::closed_port()) + "/",
         test_settings(),
         {.path = "v1/me"},
         Kind::connect,
         Cause::connect_failed},
        {"slow",
         server.url(),
         quick,
         {.method = HttpMethod::post, .path = "v1/slow"},
         Kind::timeout,
         Cause::timed_out},
        {"cut", server.url(), test_settings(), {.path = "v1/cut"}, Kind::body, Cause::broken},
        {"no tls",
         plain_as_tls,
         test_settings(),
         {.path = "v1/me"},
         Kind::tls,
         Cause::tls_handshake},
        {"stranger",
         server.url(),
         stranger,
         {.path = "v1/me"},
         Kind::certificate,
         Cause::bad_certificate},
        {"system authorities",
         server.url(),
         cloud_http_client_builder(),
         {.path = "v1/me"},
         Kind::certificate,
         Cause::bad_certificate},
    };
    for (const Case& c : cases) {
        const ApiClient client = signed_in_client(c.base, c.settings);
        auto reply = client.send_with_retry(c.request);
        ASSERT_FALSE(reply.has_value()) << c.name;
        ASSERT_EQ(reply.error().kind, ApiError::Kind::transport) << c.name;
        // Only a transport error fills this member, which is why the kind is asserted before it is
        // dereferenced.
        const TransportError& error = *reply.error().transport;
        EXPECT_EQ(error.kind, c.kind) << c.name << ": " << error.cause_details;
        EXPECT_EQ(error.cause, c.cause) << c.name << ": " << error.cause_details;
    }
    // The cut GET had its reply, so it was not sent again (its body is the reader's
    // failure); the slow POST (no key) was not retried either, and no handshake the
    // client refused, another authority's certificate among them, reached a request.
    std::size_t cut_requests = 0;
    std::size_t slow_requests = 0;
    for (const auto& request : server.requests()) {
        cut_requests += request.target == "/v1/cut" ? 1 : 0;
        slow_requests += request.target == "/v1/slow" ? 1 : 0;
    }
    // The retry rule accepts Kind::body with Cause::broken, so this count shows that
    // send_with_retry does not go by that rule alone: once a reply has begun, it is not asked for
    // again.
    EXPECT_EQ(cut_requests, 1u);
    EXPECT_EQ(slow_requests, 1u);
    EXPECT_EQ(server.requests().size(), 2u);
}

// A handshake that fails is a failure to connect: a retryable request meets it up to four times
// (and gets through once the server takes the handshake), others once.
TEST(TransportFailures, FailedHandshakesAreTriedAgainLikeAFailedConnection) {
    using Kind = TransportError::Kind;
    // Counts connections, not requests, because a handshake that fails never gets as far as a
    // request the server could record.
    CloudTestServer plain({}, CloudTestServer::Mode::plain_http);
    CloudTestServer server(
        {{"GET /v1/me", {json_reply(200, "{}")}}, {"DELETE /v1/me", {json_reply(200, "{}")}}});
    HttpClientSettings stranger = test_settings();
    stranger.ca_file = testing::test_certificates().stranger_authority;
    const std::string plain_as_tls = "https://127.0.0.1:" + std::to_string(plain.port()) + "/";
    const RequestDescription get{.path = "v1/me"};
    const RequestDescription post{.method = HttpMethod::post, .path = "v1/me"};

    struct Case {
        const char* name;
        CloudTestServer* server;
        std::string base;
        HttpClientSettings settings;
        RequestDescription request;
        std::size_t dropped;          // connections closed before their handshake
        std::optional<Kind> failure;  // none: the last attempt had its reply
        std::size_t connections;
    };
    // A GET, a DELETE or a POST with a key gets four connections when each handshake fails, and a
    // POST without a key gets one. With two connections dropped, the third attempt goes through,
    // so that case expects 3 and no failure.
    const Case cases[] = {
        {"no tls, GET", &plain, plain_as_tls, test_settings(), get, 0, Kind::tls, 4},
        {"no tls, POST without a key", &plain, plain_as_tls, test_settings(), post, 0, Kind::tls,
         1},
        {"another authority, GET", &server, server.url(), stranger, get, 0, Kind::certificate, 4},
        {"another authority, keyed POST", &server, server.url(), stranger,
         RequestDescription{.method = HttpMethod::post, .path = "v1/me", .idempotency_key = "k"}, 0,
         Kind::certificate, 4},
        {"two dropped handshakes, DELETE", &server, server.url(), test_settings(),
         RequestDescription{.method = HttpMethod::del, .path = "v1/me"}, 2, std::nullopt, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The servers are shared by several cases and their counters keep rising, so each case
        // compares against its own starting value. The number of connections to drop has to be set
        // before the call that meets them.
        const std::size_t before = c.server->connections();
        c.server->drop_connections(c.dropped);
        const ApiClient client = signed_in_client(c.base, c.settings);
        const auto reply = client.send_with_retry(c.request);
        if (c.failure) {
            ASSERT_FALSE(reply.has_value());
            ASSERT_EQ(reply.error().kind, ApiError::Kind::transport);
            EXPECT_EQ(reply.error().transport->kind, *c.failure)
                << reply.error().transport->cause_details;
        } else {
            ASSERT_TRUE(reply.has_value()) << reply.error().text();
            EXPECT_EQ(reply->status, 200);
        }
        EXPECT_EQ(c.server->connections() - before, c.connections);
    }
}

// A refusal whose body breaks off is still that refusal, with no body text to show.
TEST(TransportFailures, AnErrorReplyCutInItsBodyStandsAsItsStatus) {
    TestReply cut = problem_reply(404, problem_body);
    cut.cut = true;
    CloudTestServer server({{"GET /v1/gone", {cut}}});
    const ApiClient client = signed_in_client(server.url(), test_settings());
    auto reply = client.send_with_retry({.path = "v1/gone"});
    ASSERT_TRUE(reply.has_value()) << reply.error().text();
    EXPECT_EQ(reply->status, 404);
    const ApiError error = error_from_reply(*reply);
    EXPECT_EQ(error.kind, ApiError::Kind::unexpected_status);
    EXPECT_EQ(error.body, "");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(SensitiveHeaders, TheTokenNeverReachesATraceLineOrAnErrorText) {
    TestReply cut = json_reply(200, "{\"id\":1}");
    cut.cut = true;
    TestReply slow = json_reply(200, "{}");
    slow.delay = std::chrono::milliseconds(2500);
    CloudTestServer server({{"GET /v1/me", {problem_reply(401, problem_body)}},
                            {"GET /v1/cut", {cut}},
                            {"POST /v1/slow", {slow}},
                            {"GET /v1/events/e", {json_reply(200, "")}}});
    std::vector<std::string> lines;
    HttpClientSettings settings = test_settings();
    settings.read_timeout = std::chrono::milliseconds(200);
    // The trace writes into a local vector by reference, so the vector is declared before the
    // client and outlives it. It has to be set before the client is created from these settings.
    settings.trace = [&lines](std::string_view line) { lines.emplace_back(line); };
    const ApiClient client = signed_in_client(server.url(), settings);

    std::vector<std::string> texts;
    // Gathers each string an error can show, not just its text, since the cause details, body and
    // detail may end up in a log as well.
    auto keep = [&texts](const ApiError& error) {
        texts.push_back(error.text());
        if (error.transport) {
            texts.push_back(error.transport->message());
            texts.push_back(error.transport->cause_details);
        }
        texts.push_back(error.body);
        texts.push_back(error.detail);
    };
    const auto refused = client.send_with_retry({.path = "v1/me"});
    ASSERT_TRUE(refused.has_value());
    keep(error_from_reply(*refused));
    const auto empty = client.send_with_retry({.path = "v1/events/e"});
    ASSERT_TRUE(empty.has_value());
    keep(decode_json_reply<EventSummary>(*empty).error());
    keep(client.send_with_retry({.path = "v1/cut"}).error());
    // Last: the test server stays busy with the slow reply after the client gave up on it.
    keep(client.send_with_retry({.method = HttpMethod::post, .path = "v1/slow"}).error());

    bool header_traced = false;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        // Guards against an empty success: if the trace were silent or skipped this header, the
        // searches for the token would pass without proving anything.
        header_traced = header_traced || line == "Authorization: <sensitive>";
    }
    EXPECT_TRUE(header_traced) << "the trace shows the header's name";
    for (const auto& text : texts) {
        EXPECT_EQ(text.find(token), std::string::npos) << text;
    }
}

// The sign-in's tokens and codes travel in bodies, which the trace never
// shows; a reply that cannot be read must not quote them in its error either.
TEST(SensitiveHeaders, SignInTokensNeverReachATraceLineOrAnErrorText) {
    const std::string refresh = "rt-77c1-secret";
    const std::string granted = "at-9b02-secret";
    const std::string device_code = "dc-51e0-secret";
    TestReply cut = testing::token_reply(granted, refresh);
    cut.cut = true;
    TestReply slow = testing::token_reply(granted, refresh);
    slow.delay = std::chrono::milliseconds(2500);
    CloudTestServer server(
        {{testing::token_route,
          {testing::token_reply(granted, refresh),
           json_reply(200, R"({"access_token":")" + granted + R"(","refresh_token":")" + refresh +
                               R"(","expires_in":")" + refresh + R"("})"),
           json_reply(500, granted + " " + refresh), cut, slow}},
         {testing::device_route,
          {json_reply(200, R"({"device_code":")" + device_code + R"(","user_code":5})")}}});
    std::vector<std::string> lines;
    HttpClientSettings settings = cloud_http_client_builder();
    settings.read_timeout = std::chrono::milliseconds(200);
    settings.trace = [&lines](std::string_view line) { lines.emplace_back(line); };
    const DeviceAuthorizationClient client = testing::sign_in_client(server, settings);

    ASSERT_TRUE(refresh_token_grant(client, refresh).has_value());
    std::vector<std::string> texts;
    // The four rounds match the four bad replies that follow the good one in the token route's
    // list. Adding a reply there means changing this count.
    for (int failing = 0; failing < 4; ++failing) {
        auto tokens = refresh_token_grant(client, refresh);
        ASSERT_FALSE(tokens.has_value()) << failing;
        texts.push_back(tokens.error().text());
    }
    const TokenGrantOutcome polled =
        request_oauth_token(client, device_code_form(client, {.device_code = device_code}));
    // The outcome is a variant, and std::get throws when it holds another alternative, so the
    // error is asserted first.
    ASSERT_TRUE(std::holds_alternative<DeviceAuthorizationError>(polled));
    texts.push_back(std::get<DeviceAuthorizationError>(polled).text());
    // The numeric user_code makes the reply undecodable while a real device_code stands next to
    // it, which is what the error text must not repeat.
    auto started = start_device_authorization(client);
    ASSERT_FALSE(started.has_value());
    texts.push_back(started.error().text());

    EXPECT_FALSE(lines.empty());
    for (const std::string& secret : {refresh, granted, device_code}) {
        for (const auto& line : lines) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
        for (const auto& text : texts) {
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
    }
}

// Uses HttpClient directly to choose the header names freely. The line break would start a second
// header, the space and the colon would change where the name ends, and an empty name has nothing
// to send; all four are builder errors, a kind the retry rule does not repeat.
TEST(SendPath, AHeaderNameThatIsNoTokenIsRefusedBeforeSending) {
    CloudTestServer server({{"GET /v1/me", {json_reply(200, "{}")}}});
    const HttpClient http(test_settings());
    for (const char* name : {"X-A\r\nX-Injected", "X A", "X-A:", ""}) {
        auto reply =
            http.send({.url = server.url("v1/me"), .headers = {{.name = name, .value = "1"}}});
        ASSERT_FALSE(reply.has_value()) << name;
        EXPECT_EQ(reply.error().kind, TransportError::Kind::builder) << name;
    }
    EXPECT_TRUE(server.requests().empty());
}

// A method of its own goes out as its token; one that is no token is refused before anything
// is sent.
TEST(SendPath, AMethodTokenOfItsOwnIsSentAndOneThatIsNoTokenIsRefused) {
    CloudTestServer server({{"PROPFIND /v1/me", {json_reply(200, "{}")}}});
    const HttpClient http(test_settings());
    // A line break or a space inside the method would let it write the rest of the request line or
    // a header, and \x01 is a control character that no token may hold.
    for (const char* method : {"GET\r\nX-Injected", "GET /", "\x01"}) {
        auto reply = http.send({.method_token = method, .url = server.url("v1/me")});
        ASSERT_FALSE(reply.has_value()) << method;
        EXPECT_EQ(reply.error().kind, TransportError::Kind::builder) << method;
    }
    // Checked before the valid call, so that the single request counted below can only be
    // PROPFIND.
    EXPECT_TRUE(server.requests().empty());
    auto reply = http.send({.method_token = "PROPFIND", .url = server.url("v1/me")});
    ASSERT_TRUE(reply.has_value()) << reply.error().message();
    EXPECT_EQ(reply->status, 200);
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0].method, "PROPFIND");
}

// A client kept to HTTP/1.1 never offers a later version; one of the common settings does.
TEST(SendPath, AClientKeptToHttp1OffersNoLaterVersion) {
    CloudTestServer server({{"GET /v1/me", {json_reply(200, "{}")}}});
    // A new client for each round means a new handshake, and so a new offer of protocols. The
    // order false, true is what ties sent[0] to the common settings and sent[1] to the restricted
    // ones.
    for (const bool http1_only : {false, true}) {
        HttpClientSettings settings = test_settings();
        settings.http1_only = http1_only;
        auto reply = HttpClient(settings).send({.url = server.url("v1/me")});
        ASSERT_TRUE(reply.has_value()) << reply.error().message();
    }
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].offered_protocols, "h2,http/1.1");
    EXPECT_EQ(sent[1].offered_protocols, "http/1.1");
}

// set_access_token takes any string, and the line break is caught only when the header is built,
// before a connection carries it. The error must not quote the value it refused, because that
// value is the token itself, so both the text and the cause details are searched for parts of it.
TEST(SensitiveHeaders, ATokenWithALineBreakIsRefusedBeforeSending) {
    CloudTestServer server({{"GET /v1/me", {json_reply(200, "{}")}}});
    const ApiClient client = signed_in_client(server.url());
    client.set_access_token("abc\r\nX-Injected: 1");
    auto reply = client.send_with_retry({.path = "v1/me"});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().transport->kind, TransportError::Kind::builder);
    EXPECT_EQ(reply.error().text().find("abc"), std::string::npos);
    EXPECT_EQ(reply.error().transport->cause_details.find("Injected"), std::string::npos);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace orsolt::api
