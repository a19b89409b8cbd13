/*
 * Runs whole sign-ins and session restores against a local CloudTestServer with scripted replies,
 * then checks the events told, the requests received and the log text. A test makes a CloudSession
 * through the fixture, passes it to sign_in or restore_session, and reads the outcome from an
 * Observed, which the event sink and the control hooks fill. The refresh token lives in the
 * keyring that SetUp asks for, not in the test, so a second session for the same server finds what
 * the first one stored. Log sinks are shared by the process, so a captured log has to exist before
 * the call whose records it should hold.
 */
#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_runtime.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session_commands.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/session_credentials.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/test_certificates.hpp"
#include "telemetry-lib/util/log.hpp"

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <mutex>
#include <sstream>
#include <vector>

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::device_authorization_json;
using orsolt::api::testing::device_route;
using orsolt::api::testing::events_route;
using orsolt::api::testing::json_reply;
using orsolt::api::testing::no_events_reply;
using orsolt::api::testing::oauth_error_reply;
using orsolt::api::testing::TestReply;
using orsolt::api::testing::token_reply;
using orsolt::api::testing::token_route;

// Routes are keyed by method and target together, while a recorded request's target holds the path
// alone, so the count in the first test compares with the path without "GET".
constexpr char me_route[] = "GET /v1/me";
// Two organizations but one upload organization, so that a mix-up of the two lists shows in their
// sizes.
const std::string me_json =
    R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann"},)"
    R"("connection":{"clientId":"kelvanor-desktop","scopes":["read"],)"
    R"("connectedAt":"2026-05-01T10:00:00Z","lastUsedAt":"2026-05-02T10:00:00Z"},)"
    R"("organizations":[{"id":"org-1","name":"Team"},{"id":"org-2","name":"Other"}],)"
    R"("uploadOrganizations":[{"id":"org-1","name":"Team"}]})";

// Every record of the cloud's log targets, at every level, while it lives.
class CapturedLog {
  public:
    // Trace level lets the lowest records through too, so a test that looks for a secret and finds
    // none has searched the detailed lines as well.
    CapturedLog() {
        telemetry::set_module_log_sinks({std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)});
        for (const char* target : {cloud_runtime_log_target, cloud_session_log_target}) {
            telemetry::module_logger(target)->set_level(spdlog::level::trace);
        }
    }
    // The sink writes into text_ by reference. This body runs before the members are destroyed, so
    // the sink is out of the list before its stream goes.
    ~CapturedLog() { telemetry::set_module_log_sinks({}); }
    // Gives a copy of what was written so far. The read takes no lock of the sink's, so call it
    // once the logged work has ended.
    std::string text() const { return text_.str(); }

  private:
    std::ostringstream text_;
};

// What a sign-in told the browser, and what it asked of the desktop.
struct Observed {
    // Guards the three lists while the sink and the hooks write. The tests read them without it,
    // after sign_in or restore_session has returned.
    std::mutex mutex;
    std::vector<CloudSessionEvent> events;
    // Kept in the order asked for, so the growth of the polling interval can be compared as a
    // whole list.
    std::vector<std::chrono::seconds> waits;
    std::vector<std::string> opened;

    // The returned function holds a pointer to this object, so the Observed must outlive its use.
    // Events are appended as they come, which lets the tests check order by index.
    SessionEventSink sink() {
        return [this](CloudSessionEvent event) {
            std::lock_guard lock(mutex);
            events.push_back(std::move(event));
        };
    }
    template <typename E>
    const E* last() {
        // Searches from the newest event back and returns the first of type E, or null when there
        // is none. The pointer leads into events, so an event appended later can leave it
        // dangling.
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (const E* event = std::get_if<E>(&*it)) {
                return event;
            }
        }
        return nullptr;
    }
};

// GoogleTest builds a new fixture for each test, so selected_team starts empty every time; the
// cases looped over inside one test share it.
class CloudSignInTest : public ::testing::Test {
  protected:
    // The team the session loop keeps between its commands.
    std::optional<std::string> selected_team;
    void SetUp() override {
        std::string why;
        // A skip in SetUp also keeps the test body from running, so a machine without a keyring
        // daemon reports skipped tests and not failures.
        if (!platform::testing::use_private_keyring(why)) {
            GTEST_SKIP() << "no keyring daemon: " << why;
        }
    }
    // The API and the sign-in pages share one server, so its request list shows both in the order
    // they were sent. Two sessions made for the same server act as two runs of the program: they
    // share the stored token but no memory.
    std::shared_ptr<CloudSession> session_of(const CloudTestServer& server,
                                             std::string client_id = "kelvanor-desktop") {
        auto made =
            CloudSession::create({.api_base_url = server.url(),
                                  .sign_in_base_url = server.url("auth/"),
                                  .client_id = std::move(client_id),
                                  .ca_file = orsolt::api::testing::test_certificates().authority});
        EXPECT_TRUE(made.has_value()) << made.error();
        return *made;
    }
    // Waits are recorded and pass at once.
    SignInControls controls_for(Observed& observed) {
        // Both hooks hold a reference to observed, which must therefore outlive the controls. The
        // cancel flag and the time limit keep their defaults unless a test changes them.
        SignInControls controls;
        controls.wait = [&observed](std::chrono::seconds s) {
            std::lock_guard lock(observed.mutex);
            observed.waits.push_back(s);
        };
        // Records the address in place of opening it, so no browser starts during the tests.
        controls.open_url = [&observed](const std::string& url) {
            std::lock_guard lock(observed.mutex);
            observed.opened.push_back(url);
        };
        return controls;
    }
};

TEST_F(CloudSignInTest, TheUserApprovesAndARestartRestoresTheSession) {
    // The first three token replies answer the three polls of the sign-in, and the fourth answers
    // the refresh made by the restore. The one account reply has to serve several reads, since the
    // sign-in alone makes two.
    CloudTestServer server(
        {{device_route, {json_reply(200, device_authorization_json(5))}},
         {token_route,
          {oauth_error_reply("authorization_pending"), oauth_error_reply("slow_down"),
           token_reply("access-1", "refresh-1"), token_reply("access-2", "refresh-2")}},
         {me_route, {json_reply(200, me_json)}},
         {events_route, {no_events_reply()}}});
    auto session = session_of(server);
    // Starts from an empty entry, so the token found by the restart further down can only be the
    // one this sign-in stored.
    ASSERT_TRUE(session->remove_refresh_token().has_value());
    CapturedLog log;
    Observed observed;
    // The result has no value here, though the sign-in succeeds, and the failing tests expect the
    // same. Success and failure are told apart by the events.
    EXPECT_FALSE(
        sign_in(*session, 0, controls_for(observed), selected_team, observed.sink()).has_value());

    // The order is status, pending code, authenticated, status, signed in. This is an ASSERT
    // because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(observed.events.size(), 5u);
    EXPECT_EQ(std::get<SessionStatusText>(observed.events[0]).text, requesting_authorization_text);
    const auto& pending = std::get<AuthorizationPending>(observed.events[1]);
    EXPECT_EQ(pending.user_code, "WDJB-MJHT");
    EXPECT_EQ(pending.verification_uri, "https://example.com/device");
    ASSERT_EQ(observed.opened.size(), 1u);
    // The browser gets the address that already carries the code, while the pending event shows
    // the plain page for typing it in.
    EXPECT_EQ(observed.opened[0], "https://example.com/device?user_code=WDJB-MJHT");
    // One interval before the first poll; "slow_down" adds five seconds.
    EXPECT_EQ(observed.waits, (std::vector<std::chrono::seconds>{5s, 5s, 10s}));
    // The person is told once the account is read, and then the account is read again with the
    // team's events.
    const auto& authenticated = std::get<SessionAuthenticated>(observed.events[2]);
    EXPECT_EQ(authenticated.user_id, "u-1");
    EXPECT_EQ(authenticated.display_name, "Ann");
    EXPECT_FALSE(authenticated.restored);
    EXPECT_EQ(std::get<SessionStatusText>(observed.events[3]).text, refreshing_cloud_text);
    EXPECT_EQ(std::ranges::count_if(server.requests(),
                                    [](const auto& r) { return r.target == "/v1/me"; }),
              2);
    const auto& signed_in = std::get<SessionSignedIn>(observed.events[4]);
    EXPECT_FALSE(signed_in.restored);
    EXPECT_EQ(signed_in.account.user.display_name, "Ann");
    EXPECT_EQ(signed_in.account.teams.size(), 2u);
    // No team was chosen before, and org-1 heads both lists in the account reply.
    EXPECT_EQ(signed_in.account.active_team_id, "org-1");
    // Of the two teams, the account may upload for the first alone.
    ASSERT_EQ(signed_in.account.upload_teams.size(), 1u);
    EXPECT_EQ(signed_in.account.upload_teams[0].id, "org-1");
    EXPECT_EQ(server.requests().back().headers.at("authorization"), "Bearer access-1");

    // sign_in writes its choice back through the caller's variable, which is how the choice
    // reaches the next command.
    EXPECT_EQ(selected_team, "org-1");

    // The next run finds the refresh token in the credential store, and chooses again the team
    // chosen before.
    selected_team = "org-2";
    // The credential account follows from the server's address, so this new session looks up the
    // same entry. The team org-2 is kept as the choice although the account may not upload for it.
    auto restarted = session_of(server);
    Observed restore;
    // The server's list keeps growing across sessions, so this count is the index of the restore's
    // first request.
    const std::size_t before_restore = server.requests().size();
    EXPECT_FALSE(restore_session(*restarted, selected_team, restore.sink()).has_value());
    ASSERT_EQ(restore.events.size(), 4u);
    EXPECT_EQ(std::get<SessionStatusText>(restore.events[0]).text, restoring_session_text);
    EXPECT_TRUE(std::get<SessionAuthenticated>(restore.events[1]).restored);
    EXPECT_EQ(std::get<SessionStatusText>(restore.events[2]).text, refreshing_cloud_text);
    const auto& restored = std::get<SessionSignedIn>(restore.events[3]);
    EXPECT_TRUE(restored.restored);
    EXPECT_EQ(restored.account.active_team_id, "org-2");
    EXPECT_EQ(restored.current_events_query.team_id, "org-2");
    // That first request must be the token refresh, sent with the stored token; the account can be
    // read only with the access token it returns.
    EXPECT_NE(server.requests()[before_restore].body.find("refresh_token=refresh-1"),
              std::string::npos);
    EXPECT_EQ(server.requests().back().headers.at("authorization"), "Bearer access-2");

    // Signed out, the next run is signed out without a request.
    restarted->sign_out(restarted->invalidate());
    const std::size_t sent = server.requests().size();
    Observed after;
    // Another new session, with nothing in memory, so the signed-out answer has to come from the
    // credential store. It is the only event: no restoring status precedes it.
    restore_session(*session_of(server), selected_team, after.sink());
    ASSERT_EQ(after.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SessionSignedOut>(after.events[0]));
    EXPECT_EQ(server.requests().size(), sent);

    const std::string logged = log.text();
    // Finding an expected line first shows that the capture works; without it, the searches for
    // secrets below would also pass on an empty log.
    EXPECT_NE(logged.find("Desktop browser authorization received"), std::string::npos);
    for (const char* secret : {"access-1", "access-2", "refresh-1", "refresh-2",
                               "GmRhmhcxhwAzkoEqiMEg_DnyEysNkuNhszIySk9eS"}) {
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " was logged";
    }
}

// The sign-in page comes from the cloud's reply: only a web address is handed to the system to
// open; any other (a local file, another program's link) is not opened, and the user still gets
// the code and the page to type in.
TEST_F(CloudSignInTest, OnlyAWebAddressIsOpenedAsTheSignInPage) {
    // The reply names no separate address with the code in it, so the page under test is the one
    // that would be opened.
    const auto reply_with = [](const std::string& page) {
        return json_reply(200, R"({"device_code":"d","user_code":"U","verification_uri":")" + page +
                                   R"(","expires_in":600,"interval":1})");
    };
    // The scheme matches in either letter case, plain http counts as well as https, and a scheme
    // with no host behind it does not count.
    const std::pair<std::string, bool> cases[] = {{"HTTPS://example.com/d", true},
                                                  {"http://127.0.0.1:8080/d", true},
                                                  {"file:///etc/passwd", false},
                                                  {"steam://run/1", false},
                                                  {"https://", false},
                                                  {"/usr/bin/xterm", false}};
    for (const auto& [page, opened] : cases) {
        // The refusal ends each sign-in at its first poll. It also shows that an unopened page
        // does not stop the sign-in, because polling still takes place.
        CloudTestServer server({{device_route, {reply_with(page)}},
                                {token_route, {oauth_error_reply("access_denied")}}});
        auto session = session_of(server);
        CapturedLog log;
        Observed observed;
        EXPECT_FALSE(sign_in(*session, 0, controls_for(observed), selected_team, observed.sink())
                         .has_value());
        const auto* failed = observed.last<SignInFailed>();
        ASSERT_NE(failed, nullptr) << page;
        EXPECT_EQ(failed->text, "authorization was denied") << page;
        EXPECT_EQ(observed.opened.size(), opened ? 1u : 0u) << page;
        const auto* pending = observed.last<AuthorizationPending>();
        ASSERT_NE(pending, nullptr) << page;
        EXPECT_EQ(pending->verification_uri, page);
        // The comparison reads: the message is missing from the log exactly when the page was
        // opened.
        EXPECT_EQ(log.text().find("could not open authorization URL") == std::string::npos, opened)
            << page;
    }
}

TEST_F(CloudSignInTest, EveryFailedSignInTellsTheBrowserWhy) {
    TestReply slow_device = json_reply(200, device_authorization_json(5));
    // Held back for 1 s, well past the 200 ms limit set in the loop, which makes the "device code
    // late" case time out.
    slow_device.delay = 1s;
    struct Case {
        const char* name;
        std::map<std::string, std::vector<TestReply>> routes;
        std::string client_id;
        // Sets the cancel flag at the moment the page would be opened, after the code has arrived
        // and before the first poll.
        bool cancel_when_shown;
        std::string text;
    };
    // A lifetime of 0 has run out as soon as the reply is read, so this sign-in ends without
    // polling.
    const std::string with_zero_lifetime =
        R"({"device_code":"d","user_code":"U","verification_uri":"https://example.com/d",)"
        R"("expires_in":0,"interval":1})";
    // The "expired" case is first told to go on waiting, so its failure comes from the second
    // poll. "No lifetime" and "cancelled" script no token route, as neither may get that far.
    const Case cases[] = {
        {"denied",
         {{device_route, {json_reply(200, device_authorization_json(5))}},
          {token_route, {oauth_error_reply("access_denied")}}},
         "kelvanor-desktop",
         false,
         "authorization was denied"},
        {"expired",
         {{device_route, {json_reply(200, device_authorization_json(5))}},
          {token_route,
           {oauth_error_reply("authorization_pending"), oauth_error_reply("expired_token")}}},
         "kelvanor-desktop",
         false,
         "authorization expired"},
        {"no lifetime",
         {{device_route, {json_reply(200, with_zero_lifetime)}}},
         "kelvanor-desktop",
         false,
         "authorization expired"},
        {"cancelled",
         {{device_route, {json_reply(200, device_authorization_json(5))}}},
         "kelvanor-desktop",
         true,
         "authorization was cancelled"},
        {"not configured", {}, "", false, authentication_not_configured_message},
        {"device code late",
         {{device_route, {slow_device}}},
         "kelvanor-desktop",
         false,
         authorization_timed_out_message},
        {"no team",
         {{device_route, {json_reply(200, device_authorization_json(5))}},
          {token_route, {token_reply("access-1", "refresh-1")}},
          {me_route,
           {json_reply(200, R"({"user":{"id":"u","email":"e","displayName":"A"},)"
                            R"("connection":{"clientId":"c","scopes":[],"connectedAt":"",)"
                            R"("lastUsedAt":""},"organizations":[],"uploadOrganizations":[]})")}}},
         "kelvanor-desktop",
         false,
         "Orsolt Cloud has no team available for this account."},
    };
    for (const Case& c : cases) {
        // A server for each case starts with an empty request list and unused replies, which the
        // count at the end of the loop relies on.
        CloudTestServer server(c.routes);
        auto session = session_of(server, c.client_id);
        Observed observed;
        SignInControls controls = controls_for(observed);
        controls.authorization_time_limit = 200ms;
        if (c.cancel_when_shown) {
            // Replaces the recording hook. The captured pointer leads to the same flag that
            // sign_in receives in controls, so storing true here is seen there.
            controls.open_url = [cancel = controls.cancel](const std::string&) {
                cancel->store(true);
            };
        }
        EXPECT_FALSE(sign_in(*session, 0, controls, selected_team, observed.sink()).has_value())
            << c.name;
        const auto* failed = observed.last<SignInFailed>();
        ASSERT_NE(failed, nullptr) << c.name;
        EXPECT_EQ(failed->text, c.text) << c.name;
        EXPECT_EQ(observed.last<SessionSignedIn>(), nullptr) << c.name;
        // Only the account without a team was read: the person is known, the sign-in failed.
        const bool read = std::string(c.name) == "no team";
        EXPECT_EQ(observed.last<SessionAuthenticated>() != nullptr, read) << c.name;
        // The one request is for the device code.
        if (std::string(c.name) == "no lifetime" || std::string(c.name) == "cancelled") {
            EXPECT_EQ(server.requests().size(), 1u) << c.name << ": no token request";
        }
    }
}

// The refusal may quote what the sign-in service sent: the log names only the error's type.
TEST_F(CloudSignInTest, ARefusedDeviceCodeRequestIsLoggedByItsTypeAlone) {
    CloudTestServer server({{device_route, {oauth_error_reply("invalid_client")}}});
    auto session = session_of(server);
    CapturedLog log;
    Observed observed;
    EXPECT_FALSE(sign_in(*session, 0, controls_for(observed), selected_team, observed.sink()));
    const auto* failed = observed.last<SignInFailed>();
    ASSERT_NE(failed, nullptr);
    // A search for an empty text succeeds at position 0, so an empty message would make the last
    // check fail for a misleading reason.
    ASSERT_FALSE(failed->text.empty());
    const std::string logged = log.text();
    EXPECT_NE(logged.find("[kelvanor_desk::orsolt_cloud::runtime] [error] Orsolt Cloud request "
                          "failed (orsolt_api_client::oauth_device::DeviceAuthorizationError)"),
              std::string::npos)
        << logged;
    EXPECT_EQ(logged.find(failed->text), std::string::npos) << logged;
}

TEST_F(CloudSignInTest, AStoredTokenRefusedForGoodIsRemovedAndTheSessionExpires) {
    CloudTestServer server({{token_route, {oauth_error_reply("invalid_grant")}}});
    auto session = session_of(server);
    // Puts a token in the store first; without one the restore would end as signed out and never
    // ask the server.
    ASSERT_TRUE(session->store_refresh_token("refresh-old").has_value());
    Observed observed;
    EXPECT_FALSE(restore_session(*session, selected_team, observed.sink()).has_value());
    ASSERT_EQ(observed.events.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<SessionExpired>(observed.events[1]));
    // The outer result says whether the store could be read, the inner one whether it held a
    // token. The check needs a successful read that found nothing.
    EXPECT_FALSE(session->read_refresh_token()->has_value());
    // Nor does the run keep the refused token in memory.
    EXPECT_FALSE(session->load_refresh_token()->has_value());
}

TEST_F(CloudSignInTest, AnUnreachableCloudLeavesTheStoredSessionForTheNextTry) {
    // A 503 says nothing about the token itself, unlike the "invalid_grant" of the test before, so
    // the stored token must survive it.
    CloudTestServer server({{token_route, {json_reply(503, "{}")}}});
    auto session = session_of(server);
    // Shortens the pause between refresh attempts so that the retries do not slow the test.
    session->refresh_retry_pause = 1ms;
    ASSERT_TRUE(session->store_refresh_token("refresh-kept").has_value());
    Observed observed;
    EXPECT_FALSE(restore_session(*session, selected_team, observed.sink()).has_value());
    ASSERT_NE(observed.last<SessionNotRestored>(), nullptr);
    EXPECT_EQ(session->read_refresh_token()->value_or(""), "refresh-kept");
    // Takes the token out again, since the restore was meant to leave it in the keyring.
    session->remove_refresh_token();
}

// Without a credential store the restore says so in the store's own words and logs the failure
// by its type alone.
TEST_F(CloudSignInTest, AMissingCredentialStoreIsToldInItsOwnWords) {
    CloudTestServer server({});
    auto session = session_of(server);
    CapturedLog log;
    Observed observed;
    {
        // The bus is gone for the restore alone: the inner scope gives it back before the checks,
        // and the session was made while it was still there.
        platform::testing::NoSessionBus no_bus;
        EXPECT_FALSE(restore_session(*session, selected_team, observed.sink()).has_value());
    }
    // A single event shows that the store is read before the restoring status is told; that status
    // would otherwise come first.
    ASSERT_EQ(observed.events.size(), 1u);
    const auto& unreadable = std::get<SessionUnreadable>(observed.events[0]);
    EXPECT_EQ(unreadable.text,
              "Could not read the system credential store: Couldn't access platform secure "
              "storage: no session bus is running");
    const std::string logged = log.text();
    EXPECT_NE(logged.find("[error] Orsolt Cloud request failed "
                          "(kelvanor::platform::CredentialStoreError)"),
              std::string::npos)
        << logged;
    // The detail shown to the user must not reach the log, which gets the error's type.
    EXPECT_EQ(logged.find("no session bus"), std::string::npos) << logged;
    EXPECT_TRUE(server.requests().empty());
}

// A second stored token beside the session's own (left in another collection) cannot be told
// from it: the restore says so in the store's own words, unprefixed, and sends neither.
TEST_F(CloudSignInTest, ATokenStoredTwiceIsToldInTheStoresWordsAndNeitherIsSent) {
    CloudTestServer server({});
    ASSERT_TRUE(session_of(server)->store_refresh_token("refresh-1").has_value());
    std::string why;
    // Uses the same service and account names as the session's own entry, so a lookup by those
    // names matches both.
    ASSERT_TRUE(platform::testing::add_session_credential(
        {cloud_credential_service, credential_account_for(server.url())}, "refresh-2", "text/plain",
        why))
        << why;
    auto restarted = session_of(server);
    Observed observed;
    EXPECT_FALSE(restore_session(*restarted, selected_team, observed.sink()).has_value());
    ASSERT_EQ(observed.events.size(), 1u);
    const auto& unreadable = std::get<SessionUnreadable>(observed.events[0]);
    // Checks only the start of the text, up to the count of 2, and leaves the description of the
    // two entries open.
    EXPECT_TRUE(unreadable.text.starts_with(
        "Could not read the system credential store: Entry is matched by 2 credentials: "))
        << unreadable.text;
    EXPECT_TRUE(server.requests().empty());
    // Removal has to succeed even where reading refuses to choose between the entries.
    ASSERT_TRUE(restarted->remove_refresh_token().has_value());
}

}  // namespace
}  // namespace kelvanor::desk
