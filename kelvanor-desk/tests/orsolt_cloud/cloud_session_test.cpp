/*
 * Runs the desk's CloudSession against a local CloudTestServer and checks how a stored refresh
 * token becomes an access token, how refreshes are shared, retried and remembered, and how a
 * sign-in ends. The fixture tests script the server's replies by route, call the session, then
 * compare both the result and the requests the server recorded. The credential store is the state
 * that outlives a session object: sessions made for the same server address reach the same entry,
 * so a second one can play a restart or another program. A generation number marks one sign-in and
 * a token revision marks one access token within it, and the checks follow both.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/features/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/overdue_cloud_calls.hpp"
#include "orsolt-api-client/api_client.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/test_certificates.hpp"
#include "telemetry-lib/util/log.hpp"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <thread>
#include <vector>

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::json_reply;
using orsolt::api::testing::oauth_error_reply;
using orsolt::api::testing::TestReply;
using orsolt::api::testing::token_reply;
using orsolt::api::testing::token_route;

// Routes are written as method, space, path. The same text keys the server's script and is what
// count_of compares, so a change here has to suit both.
constexpr char me_route[] = "GET /v1/me";
constexpr char connection_route[] = "DELETE /v1/connection";

// Builds a token reply with a lifetime in seconds. The tokens are pasted into the JSON unescaped,
// so they must hold no quotes or backslashes.
TestReply token_reply_expiring(const std::string& access, const std::string& refresh,
                               int expires_in) {
    return json_reply(200, R"({"access_token":")" + access + R"(","refresh_token":")" + refresh +
                               R"(","token_type":"Bearer","expires_in":)" +
                               std::to_string(expires_in) + "}");
}

// Counts the recorded requests for one route, ignoring any query: "GET /v1/me?x=1" counts as "GET
// /v1/me". A target without '?' makes find return npos, and substr then keeps it whole.
std::size_t count_of(const CloudTestServer& server, const std::string& route) {
    std::size_t count = 0;
    for (const auto& request : server.requests()) {
        // The sums bind tighter than ==, so the joined text is compared with the route and the
        // resulting bool adds 0 or 1.
        count += request.method + " " + request.target.substr(0, request.target.find('?')) == route;
    }
    return count;
}

// Returns the bodies of the token requests in the order the server recorded them, so bodies[0] is
// the first refresh and bodies[1] the second. The target is compared whole here, with no query cut
// off.
std::vector<std::string> token_request_bodies(const CloudTestServer& server) {
    std::vector<std::string> bodies;
    for (const auto& request : server.requests()) {
        if (request.method + " " + request.target == token_route) {
            bodies.push_back(request.body);
        }
    }
    return bodies;
}

// Shared ground for the tests that need a credential store. When no private keyring can be
// started, SetUp skips the test, so its body does not run but TearDown still does. The sessions
// made here pause only 10 ms between refresh attempts, which keeps the tests that use up all
// attempts short.
class CloudSessionTest : public ::testing::Test {
  protected:
    // A refresh that outlived its time limit ends before the test does.
    void TearDown() override { wait_for_overdue_cloud_calls(std::chrono::seconds(10)); }

    void SetUp() override {
        std::string why;
        if (!platform::testing::use_private_keyring(why)) {
            GTEST_SKIP() << "no keyring daemon: " << why;
        }
    }

    // A session of the server's cloud, its stored token removed first.
    std::shared_ptr<CloudSession> session_of(const CloudTestServer& server,
                                             std::string client_id = "kelvanor-desktop") {
        auto made =
            CloudSession::create({.api_base_url = server.url(),
                                  .sign_in_base_url = server.url("auth/"),
                                  .client_id = std::move(client_id),
                                  .ca_file = orsolt::api::testing::test_certificates().authority});
        EXPECT_TRUE(made.has_value()) << made.error();
        (*made)->refresh_retry_pause = 10ms;
        return *made;
    }
    // Removes the entry before handing out the session, so a test starts with no stored token. Use
    // session_of instead when a second session has to find what the first one stored, because this
    // one would delete it.
    std::shared_ptr<CloudSession> fresh_session_of(const CloudTestServer& server,
                                                   std::string client_id = "kelvanor-desktop") {
        auto session = session_of(server, std::move(client_id));
        EXPECT_TRUE(session->remove_refresh_token().has_value());
        return session;
    }
};

// A plain TEST, because mapping an address to an account name needs neither the keyring nor a
// server.
TEST(CloudCredentialAccount, EachEnvironmentKeepsItsOwnEntry) {
    EXPECT_EQ(credential_account_for(production_api_url), "production");
    EXPECT_EQ(credential_account_for(development_api_url), "development");
    // SHA-256 of "https://127.0.0.1:8443/" begins with the byte given here.
    const std::string custom = credential_account_for("https://127.0.0.1:8443/");
    EXPECT_TRUE(custom.starts_with("custom:")) << custom;
    EXPECT_TRUE(custom.ends_with(".23")) << custom;
    // Only the port differs here, yet the accounts must differ too; otherwise two servers on one
    // host would overwrite each other's refresh token.
    EXPECT_NE(custom, credential_account_for("https://127.0.0.1:8444/"));
}

TEST_F(CloudSessionTest, ARestartRestoresTheSessionFromTheStoredRefreshToken) {
    CloudTestServer server({{token_route, {token_reply_expiring("access-2", "refresh-2", 3600)}},
                            {me_route, {json_reply(200, R"({"id":"u1"})")}}});
    // This session is a temporary that is gone after the statement, so only the credential store
    // can carry refresh-1 over to the session made next.
    fresh_session_of(server)->store_refresh_token("refresh-1");

    auto restarted = session_of(server);
    auto grant = restarted->fresh_access_token();
    ASSERT_TRUE(grant.has_value()) << grant.error();
    // No sign-in has ended yet, so the generation is still 0, while the first token obtained moves
    // the revision from 0 to 1.
    EXPECT_EQ(grant->generation, 0u);
    EXPECT_EQ(grant->token_revision, 1u);
    const auto bodies = token_request_bodies(server);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("grant_type=refresh_token"), std::string::npos) << bodies[0];
    EXPECT_NE(bodies[0].find("refresh_token=refresh-1"), std::string::npos) << bodies[0];
    // The rotated token replaced the stored one, and the new access token is the bearer.
    EXPECT_EQ(session_of(server)->read_refresh_token()->value_or(""), "refresh-2");
    restarted->api_client().send_no_content(orsolt::api::HttpMethod::get, "v1/me", std::nullopt,
                                            std::nullopt);
    EXPECT_EQ(server.requests().back().headers.at("authorization"), "Bearer access-2");
    // The cloud's API is told the program and its release (the sign-in service is told none).
    const auto asked = server.requests().back();
    ASSERT_TRUE(asked.headers.contains("user-agent"));
    EXPECT_EQ(asked.headers.at("user-agent"), "Kelvanor/0.2.48");
    // Valid for an hour: the next caller gets it without a request.
    EXPECT_EQ(restarted->fresh_access_token()->token_revision, 1u);
    // Still one token request after two calls to fresh_access_token, so the second was answered
    // from the token already held.
    EXPECT_EQ(token_request_bodies(server).size(), 1u);
}

TEST_F(CloudSessionTest, NoStoredTokenIsAnExpiredSessionWithoutARequestAndOneRead) {
    CloudTestServer server({});
    auto session = fresh_session_of(server);
    for (int i = 0; i < 2; ++i) {
        auto grant = session->fresh_access_token();
        ASSERT_FALSE(grant.has_value());
        EXPECT_EQ(grant.error(), session_expired_message);
    }
    EXPECT_TRUE(server.requests().empty());
    // The store was read once: a token stored by another program now is not seen until the
    // cloud rejects a token or one is installed.
    session->store_refresh_token("refresh-late");
    // Waiting longer than the second for which a failure is remembered rules that memory out as
    // the reason for the unchanged answer below. What remains is that the store is not read again.
    std::this_thread::sleep_for(1100ms);  // past the remembered failure
    EXPECT_EQ(session->fresh_access_token().error(), session_expired_message);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CloudSessionTest, ConcurrentCallersShareOneRefresh) {
    TestReply slow = token_reply_expiring("access-2", "refresh-2", 3600);
    // The delay keeps the first refresh in flight long enough for the other threads to arrive and
    // join it. With an instant reply they could come after it had finished, and sharing would not
    // be tested.
    slow.delay = 200ms;
    CloudTestServer server({{token_route, {slow}}});
    auto session = fresh_session_of(server);
    session->store_refresh_token("refresh-1");
    std::vector<std::thread> callers;
    // Sized before the threads start, so each thread writes its own element without a lock and the
    // vector never reallocates under them.
    std::vector<TokenResult> results(10);
    for (int i = 0; i < 10; ++i) {
        // The index is captured by value because the loop changes it while the threads run. The
        // zeros are the generation and token revision the caller last saw, here the state before
        // any token.
        callers.emplace_back([&, i] { results[i] = session->refresh_access_token(0, 0); });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    for (const auto& result : results) {
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->token_revision, 1u);
    }
    EXPECT_EQ(token_request_bodies(server).size(), 1u);
}

TEST_F(CloudSessionTest, ARejectedRefreshTokenAdoptsANewerStoredOneOnce) {
    // One row of the table: what happens to the stored token while the first request waits, and
    // how many token requests must result.
    struct Case {
        const char* name;
        bool other_program_rotates;  // while the first request is in flight
        bool newer_token_accepted;
        std::size_t requests;
    };
    // In the second row, refresh-1 is sent at 0 ms, the other session stores refresh-2 at about
    // 100 ms, and the rejection arrives at about 300 ms. The session then finds a different token
    // in the store and sends it, making two requests. In the first row the store still holds the
    // rejected token, so there is no second request; in the third the newer token is rejected as
    // well and the session gives up instead of looping.
    const Case cases[] = {
        {"same token stored", false, false, 1},
        {"newer token stored", true, true, 2},
        {"newer token also rejected", true, false, 2},
    };
    for (const Case& c : cases) {
        // The 300 ms delay has to stay well above the 100 ms wait in the rotating thread, or the
        // newer token would be stored only after the session had looked for it.
        TestReply rejected = oauth_error_reply("invalid_grant");
        rejected.delay = 300ms;
        CloudTestServer server(
            {{token_route,
              {rejected, c.newer_token_accepted ? token_reply("access-3", "refresh-3")
                                                : oauth_error_reply("invalid_grant")}}});
        auto session = fresh_session_of(server);
        session->store_refresh_token("refresh-1");
        // The thread is started in every row and simply does nothing when no rotation is wanted,
        // so the join below needs no condition.
        std::thread rotate([&] {
            if (c.other_program_rotates) {
                std::this_thread::sleep_for(100ms);
                // A separate session writes the newer token, as another program would. It comes
                // from session_of because fresh_session_of would first delete the entry under
                // test.
                session_of(server)->store_refresh_token("refresh-2");
            }
        });
        auto grant = session->refresh_access_token(0, 0);
        rotate.join();
        EXPECT_EQ(grant.has_value(), c.newer_token_accepted) << c.name;
        if (!c.newer_token_accepted) {
            EXPECT_EQ(grant.error(), session_expired_message) << c.name;
        }
        const auto bodies = token_request_bodies(server);
        // Fatal on purpose: bodies[1] is read below and must exist when two requests are expected.
        ASSERT_EQ(bodies.size(), c.requests) << c.name;
        if (c.requests == 2) {
            EXPECT_NE(bodies[1].find("refresh_token=refresh-2"), std::string::npos) << c.name;
        }
        if (c.newer_token_accepted) {
            EXPECT_EQ(session->read_refresh_token()->value_or(""), "refresh-3");
        }
    }
}

TEST_F(CloudSessionTest, FailuresAreTriedThreeTimesAndRememberedForASecond) {
    // One scripted reply is enough for all three attempts, since the last reply of a route answers
    // the requests that follow it.
    CloudTestServer server({{token_route, {json_reply(503, "{}")}}});
    auto session = fresh_session_of(server);
    session->store_refresh_token("refresh-1");
    auto first = session->refresh_access_token(0, 0);
    ASSERT_FALSE(first.has_value());
    EXPECT_FALSE(first.error().empty());
    EXPECT_NE(first.error(), token_refresh_failed_message);
    EXPECT_EQ(token_request_bodies(server).size(), 3u);
    // A caller that saw the same token gets the same text at once.
    EXPECT_EQ(session->refresh_access_token(0, 0).error(), first.error());
    // The count stays at 3, so the second call was answered with the remembered failure. This
    // relies on both calls falling within the second for which it is kept.
    EXPECT_EQ(token_request_bodies(server).size(), 3u);
}

TEST_F(CloudSessionTest, ARefreshThatDoesNotAnswerInTimeEndsWithTheTimedOutText) {
    TestReply late = token_reply("access-2", "refresh-2");
    // Ten times the 200 ms limit set below, so the limit and not the reply ends the call. The
    // request itself is still pending when the call returns, which is what the wait in TearDown is
    // for.
    late.delay = 2s;
    CloudTestServer server({{token_route, {late}}});
    auto session = fresh_session_of(server);
    session->store_refresh_token("refresh-1");
    session->refresh_time_limit = 200ms;
    EXPECT_EQ(session->fresh_access_token().error(), token_refresh_timed_out_message);
    // A timeout is not followed by another attempt, unlike the 503 replies, which are tried three
    // times.
    EXPECT_EQ(token_request_bodies(server).size(), 1u);
}

TEST_F(CloudSessionTest, ABuildWithoutClientIdentifierSaysSignInIsNotConfigured) {
    CloudTestServer server({});
    auto session = fresh_session_of(server, "");
    // A token is stored so that the missing client identifier is the only thing left to stop the
    // refresh. Without it the expired-session text could appear instead.
    session->store_refresh_token("refresh-1");
    EXPECT_EQ(session->fresh_access_token().error(), authentication_not_configured_message);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CloudSessionTest, ACallRefusedWithUnauthorizedIsRetriedOnceWithANewToken) {
    // Replies are used up in order and the last one repeats. The first call gets access-1, a 401,
    // then access-2 and a 200. The second call starts with access-2, gets a 401, renews once more
    // from the repeated token reply and gets the repeated 401.
    CloudTestServer server(
        {{token_route,
          {token_reply("access-1", "refresh-2"), token_reply("access-2", "refresh-3")}},
         {me_route, {json_reply(401, "{}"), json_reply(200, "{}"), json_reply(401, "{}")}}});
    auto session = fresh_session_of(server);
    session->store_refresh_token("refresh-1");
    const auto call = [](const orsolt::api::ApiClient& client) {
        return client.send_no_content(orsolt::api::HttpMethod::get, "v1/me", std::nullopt,
                                      std::nullopt);
    };
    // The result has two layers: the outer one fails when the session cannot provide or keep a
    // token, the inner one is the call's own outcome. That is why a final 401 below leaves the
    // outer layer holding a value.
    auto outcome = with_cloud_token(*session, call);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_TRUE(outcome->has_value());
    EXPECT_EQ(server.requests().back().headers.at("authorization"), "Bearer access-2");
    // A token without a lifetime is not renewed ahead of time: only the refusal renews it,
    // and a second refusal in the same call reaches the caller as the call's own failure.
    outcome = with_cloud_token(*session, call);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->has_value());
    EXPECT_EQ(outcome->error().status, 401);
    // Two requests for each of the two calls: the refused one and its single retry.
    EXPECT_EQ(count_of(server, me_route), 4u);
    // One refresh to get the first token, then one after the first refusal in each call.
    EXPECT_EQ(token_request_bodies(server).size(), 3u);
}

TEST_F(CloudSessionTest, ASignOutDuringACallTurnsEvenItsSuccessIntoTheExpiredSession) {
    // Declared before the server because the server's handler holds a reference to it. Locals are
    // destroyed in reverse order, so the pointer outlives the handler; it is filled in later
    // because the session needs the server's address.
    std::shared_ptr<CloudSession> session;
    CloudTestServer server(
        {{token_route, {token_reply("access-1", "refresh-2")}},
         {me_route, {TestReply{.respond = [&session](const auto&) {
              (void)session->invalidate();  // the user signs out while the cloud answers
              return json_reply(200, "{}");
          }}}}});
    session = fresh_session_of(server);
    session->store_refresh_token("refresh-1");
    auto outcome = with_cloud_token(*session, [](const orsolt::api::ApiClient& client) {
        return client.send_no_content(orsolt::api::HttpMethod::get, "v1/me", std::nullopt,
                                      std::nullopt);
    });
    ASSERT_FALSE(outcome.has_value());
    // The server did answer 200, but the generation moved on while the call was under way, so the
    // result belongs to a sign-in that has ended and is withheld.
    EXPECT_EQ(outcome.error(), session_expired_message);
    EXPECT_EQ(count_of(server, me_route), 1u);
}

TEST_F(CloudSessionTest, ATokenOfAMinuteOrLessIsRenewedByTheNextCaller) {
    // A token with 60 seconds left already counts as due, so the second caller renews it and gets
    // revision 2. The 3600 seconds of that one keep the third caller on revision 2, which gives
    // two requests for three calls.
    CloudTestServer server({{token_route,
                             {token_reply_expiring("access-1", "refresh-2", 60),
                              token_reply_expiring("access-2", "refresh-3", 3600)}}});
    auto session = fresh_session_of(server);
    session->store_refresh_token("refresh-1");
    EXPECT_EQ(session->fresh_access_token()->token_revision, 1u);
    EXPECT_EQ(session->fresh_access_token()->token_revision, 2u);
    EXPECT_EQ(session->fresh_access_token()->token_revision, 2u);
    EXPECT_EQ(token_request_bodies(server).size(), 2u);
}

TEST_F(CloudSessionTest, SignOutEndsTheGenerationAndRemovesEveryToken) {
    CloudTestServer server({{token_route, {token_reply("access-1", "refresh-2")}},
                            {connection_route, {json_reply(204, "")}},
                            {me_route, {json_reply(200, "{}")}}});
    auto session = fresh_session_of(server);
    session->store_refresh_token("refresh-1");
    ASSERT_TRUE(session->fresh_access_token().has_value());

    // Ending the generation comes first and sign_out takes the number it returns. From 0 it
    // becomes 1, and tokens of generation 0 are no longer handed out, while sign_out can still use
    // access-1 to end the connection at the cloud.
    const std::uint64_t generation = session->invalidate();
    EXPECT_EQ(generation, 1u);
    ASSERT_TRUE(session->sign_out(generation).has_value());
    EXPECT_EQ(count_of(server, connection_route), 1u);
    EXPECT_EQ(server.requests().back().headers.at("authorization"), "Bearer access-1");
    // The outer result says whether the store could be read and the inner one whether it has an
    // entry. Here the read works and finds nothing.
    EXPECT_FALSE(session->read_refresh_token()->has_value());
    EXPECT_EQ(session->fresh_access_token().error(), session_expired_message);
    // Even the number just returned by invalidate is refused, because after the sign-out there is
    // no sign-in for it to stand for.
    EXPECT_EQ(session->ensure_current(generation).error(), session_expired_message);
    const auto call = [](const orsolt::api::ApiClient& client) {
        return client.send_no_content(orsolt::api::HttpMethod::get, "v1/me", std::nullopt,
                                      std::nullopt);
    };
    EXPECT_EQ(with_cloud_token(*session, call).error(), session_expired_message);
    // The call was turned away before anything was sent, so the cloud saw no request for it.
    EXPECT_EQ(count_of(server, me_route), 0u);
    // A stale sign-out does nothing, and signing out with no entry is success.
    EXPECT_TRUE(session->sign_out(0).has_value());
    EXPECT_TRUE(session->remove_refresh_token().has_value());
}

// The assistant's cloud calls take the window's token from the slot the sign-in shares it with:
// each refresh replaces it there, and the end of the sign-in retires it with every job started
// under it, while the next sign-in publishes its own.
TEST_F(CloudSessionTest, EachTokenOfASignInIsSharedWithTheAssistantUntilTheSignInEnds) {
    CloudTestServer server({{token_route,
                             {token_reply_expiring("access-1", "refresh-2", 60),
                              token_reply_expiring("access-2", "refresh-3", 3600),
                              token_reply_expiring("access-3", "refresh-4", 3600)}},
                            {connection_route, {json_reply(204, "")}}});
    auto worker = std::make_shared<application::CloudSession>(server.url());
    // Fetched once and kept for the whole test: the same slot has to serve the first sign-in, go
    // unusable at its end and then serve the next one.
    const auto slot = worker->authorization_source();
    // Makes sessions that publish their tokens through the same worker. It does not clear the
    // stored entry, so the first session removes it explicitly below.
    const auto sharing = [&] {
        auto made =
            CloudSession::create({.api_base_url = server.url(),
                                  .sign_in_base_url = server.url("auth/"),
                                  .client_id = "kelvanor-desktop",
                                  .ca_file = orsolt::api::testing::test_certificates().authority,
                                  .worker_authorization = worker});
        EXPECT_TRUE(made.has_value()) << made.error();
        return *made;
    };
    auto session = sharing();
    ASSERT_TRUE(session->remove_refresh_token().has_value());
    EXPECT_FALSE(slot->usable().usable) << "nothing before the first token";
    session->store_refresh_token("refresh-1");

    ASSERT_TRUE(session->fresh_access_token().has_value());
    // What authorize returns is a snapshot: access token, endpoint, generation and a cancellation
    // token. The copy kept in first is used later to see whether work started under this sign-in
    // was cancelled.
    auto first = slot->authorize(application::Json::object());
    ASSERT_TRUE(first.has_value()) << first.error().message;
    EXPECT_EQ(first->access_token, "access-1");
    EXPECT_EQ(first->endpoint, server.url());
    EXPECT_EQ(session->generation(), first->authorization_generation);
    ASSERT_TRUE(session->fresh_access_token().has_value());  // a minute left: renewed
    EXPECT_EQ(slot->authorize(application::Json::object())->access_token, "access-2");
    EXPECT_FALSE(first->token.cancel_state()) << "a refresh keeps the sign-in's jobs";

    // The argument is evaluated first, so the generation ends before the sign-out starts and
    // sign_out receives the new number.
    ASSERT_TRUE(session->sign_out(session->invalidate()).has_value());
    EXPECT_TRUE(first->token.cancel_state());
    EXPECT_FALSE(slot->usable().usable);
    EXPECT_FALSE(slot->authorize(application::Json::object()).has_value());

    // The next sign-in (of this account or another) shares its own token.
    auto next = sharing();
    next->store_refresh_token("refresh-3");
    ASSERT_TRUE(next->fresh_access_token().has_value());
    auto second = slot->authorize(application::Json::object());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->access_token, "access-3");
    EXPECT_NE(second->authorization_generation, first->authorization_generation);
    // The window's own work and the assistant's calls count the same sign-in.
    EXPECT_EQ(next->generation(), second->authorization_generation);
    EXPECT_EQ(next->fresh_access_token()->generation, second->authorization_generation);
    // The old session object is still alive next to the new one. Ending it again must touch only
    // its own sign-in, so the work started under the second one stays uncancelled and the slot
    // stays usable.
    session->invalidate();  // a late end of the old sign-in
    EXPECT_FALSE(second->token.cancel_state());
    EXPECT_TRUE(slot->usable().usable);
}

TEST_F(CloudSessionTest, WithoutACredentialStoreTheTokenLivesInMemoryForTheRun) {
    // The first token lasts 30 seconds, which is within the renewal margin, so the next call has
    // to refresh while the store is out of reach.
    CloudTestServer server({{token_route,
                             {token_reply_expiring("access-1", "refresh-2", 30),
                              token_reply_expiring("access-2", "refresh-3", 3600)}}});
    auto session = fresh_session_of(server);
    session->store_refresh_token("refresh-1");
    ASSERT_TRUE(session->read_refresh_token()->has_value());
    ASSERT_TRUE(session->fresh_access_token().has_value());  // loads refresh-1, stores refresh-2
    {
        // The store is cut off only while this object lives. The block ends before the last check,
        // which needs to read the store again.
        platform::testing::NoSessionBus no_bus;
        // The short token is renewed with the token in memory; the store cannot keep the new
        // one, which stays usable for this run.
        auto grant = session->fresh_access_token();
        ASSERT_TRUE(grant.has_value()) << grant.error();
        EXPECT_TRUE(session->credential_store_failed());
    }
    // The second request carried refresh-2 although the store could not be reached at that moment,
    // so the token came from memory.
    EXPECT_NE(token_request_bodies(server)[1].find("refresh_token=refresh-2"), std::string::npos);
    // Nothing was written once the store had failed: it still holds the earlier token.
    EXPECT_EQ(session->read_refresh_token()->value_or(""), "refresh-2");
}

// A refresh token longer than the credential store keeps (1280 UTF-16 units) is refused by the
// store: it stays usable in memory for the run, and the log says why in the store's words.
TEST_F(CloudSessionTest, ATokenTooLongForTheStoreLivesInMemoryAndTheLogSaysWhy) {
    // 1281 is one above the limit of 1280, and each 'r' is one UTF-16 unit, so this is the
    // shortest token the store refuses.
    CloudTestServer server(
        {{token_route, {token_reply_expiring("access-1", std::string(1281, 'r'), 3600)}}});
    auto session = fresh_session_of(server);
    session->store_refresh_token("refresh-1");
    auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
    // The sink is in place only around the one call under test, so the buffer holds that call's
    // records and later log output does not reach it.
    telemetry::set_module_log_sinks({log});
    const auto grant = session->fresh_access_token();
    telemetry::set_module_log_sinks({});
    ASSERT_TRUE(grant.has_value()) << grant.error();
    EXPECT_TRUE(session->credential_store_failed());
    EXPECT_EQ(session->read_refresh_token()->value_or(""), "refresh-1") << "the store kept its own";
    std::vector<std::string> warnings;
    for (const auto& record : log->last_raw()) {
        // The payload is a view that need not end in a null character, so the string is built from
        // its pointer and length.
        const std::string text(record.payload.data(), record.payload.size());
        if (record.level == spdlog::level::warn && text.starts_with("Could not store"))
            warnings.push_back(text);
    }
    // Comparing the whole vector also checks the number of warnings: the refused write must be
    // reported exactly once.
    EXPECT_EQ(warnings, std::vector<std::string>{"Could not store the refresh token securely: "
                                                 "Attribute 'secret' is longer than platform "
                                                 "limit of 1280 chars"});
}

}  // namespace
}  // namespace kelvanor::desk
