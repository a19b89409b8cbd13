#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_session_loop.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"
#include "support/catalog_fixtures.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/test_certificates.hpp"
#include "telemetry-lib/util/log.hpp"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>

#include <condition_variable>
#include <mutex>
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
using orsolt::api::testing::outing_page_json;
using orsolt::api::testing::problem_reply;
using orsolt::api::testing::TestReply;
using orsolt::api::testing::token_reply;
using orsolt::api::testing::token_route;

const std::string me_json =
    R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann"},)"
    R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
    R"("lastUsedAt":""},"organizations":[{"id":"org-1","name":"Team"}],)"
    R"("uploadOrganizations":[]})";

// The events the loop posted, waited for as the UI thread would receive them.
class Received {
  public:
    void add(std::uint64_t sign_in, SessionLoopEvent event) {
        std::lock_guard lock(mutex_);
        events_.emplace_back(sign_in, std::move(event));
        arrived_.notify_all();
    }
    // Waits until `count` events have arrived; false after ten seconds.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, 10s, [&] { return events_.size() >= count; });
    }
    std::vector<std::pair<std::uint64_t, SessionLoopEvent>> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::pair<std::uint64_t, SessionLoopEvent>> events_;
};

template <typename E>
const E* session_event(const SessionLoopEvent& event) {
    const auto* session = std::get_if<CloudSessionEvent>(&event);
    return session ? std::get_if<E>(session) : nullptr;
}

class CloudSessionLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!platform::testing::use_private_keyring(why)) {
            GTEST_SKIP() << "no keyring daemon: " << why;
        }
    }
    CloudSessionSettings settings_of(const CloudTestServer& server) {
        return {.api_base_url = server.url(),
                .sign_in_base_url = server.url("auth/"),
                .client_id = "kelvanor-desktop",
                .ca_file = orsolt::api::testing::test_certificates().authority};
    }
    SignInControls quick_controls() {
        SignInControls controls;
        controls.open_url = [](const std::string&) {};
        controls.wait = [cancel = controls.cancel](std::chrono::seconds) {
            for (int i = 0; i < 5 && !cancel->load(); ++i) {
                std::this_thread::sleep_for(10ms);
            }
        };
        return controls;
    }
};

TEST_F(CloudSessionLoopTest, SignsInLoadsAPageSignsOutAndDropsTheEndedSignInsCommands) {
    CloudTestServer server({
        {device_route, {json_reply(200, device_authorization_json(1))}},
        {token_route, {token_reply("access-1", "refresh-1")}},
        {"GET /v1/me", {json_reply(200, me_json)}},
        {"GET /v1/outings?limit=100&organizationId=org-1",
         {json_reply(200, outing_page_json(3, std::nullopt))}},
        {"DELETE /v1/connection", {json_reply(204, "")}},
        {events_route, {no_events_reply()}},
    });
    Received received;
    {
        CloudSessionLoop loop(settings_of(server), quick_controls(),
                              [&](std::uint64_t s, SessionLoopEvent e) { received.add(s, e); });
        EXPECT_EQ(loop.post(SignIn{}), 1u) << "a sign-in begins a sign-in of its own";
        orsolt::api::ResourceQuery query;
        query.limit = 100;
        query.organization_id = "org-1";
        EXPECT_EQ(loop.post(LoadCollection{query, false, CollectionKind::outings}), 1u);
        loop.post(SignOut{});
        ASSERT_TRUE(received.wait_for(7));
        EXPECT_EQ(loop.sign_in_counter(), 2u);
        // Posted under the new sign-in, refused because nobody is signed in.
        loop.post(LoadCollection{query, false, CollectionKind::outings});
        ASSERT_TRUE(received.wait_for(8));
    }
    const auto events = received.events();
    ASSERT_EQ(events.size(), 8u);
    EXPECT_NE(session_event<AuthorizationPending>(events[1].second), nullptr);
    EXPECT_NE(session_event<SessionAuthenticated>(events[2].second), nullptr);
    EXPECT_NE(session_event<SessionStatusText>(events[3].second), nullptr);
    EXPECT_NE(session_event<SessionSignedIn>(events[4].second), nullptr);
    const auto* loaded = std::get_if<CatalogEvent>(&events[5].second);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::get<2>(std::get<CollectionLoaded>(*loaded).list.page).items.size(), 3u);
    EXPECT_NE(session_event<SessionSignedOut>(events[6].second), nullptr);
    EXPECT_EQ(events[6].first, 1u);
    // A load with nobody signed in ends that (empty) session as expired.
    EXPECT_EQ(events[7].first, 2u);
    EXPECT_NE(session_event<SessionExpired>(events[7].second), nullptr);
}

// A command that finds the session expired only after the person has begun a new sign-in
// leaves that sign-in alone: nothing is reported for the ended one, and the new one signs in.
TEST_F(CloudSessionLoopTest, AFailureOfAnEndedSignInDoesNotEndTheSignInBegunSince) {
    TestReply slow_refusal = problem_reply(
        401, R"({"type":"about:blank","title":"Unauthorized","status":401,"code":"unauthorized",)"
             R"("detail":"token expired","requestId":"t"})");
    slow_refusal.delay = 500ms;
    CloudTestServer server({
        {device_route,
         {json_reply(200, device_authorization_json(1)),
          json_reply(200, device_authorization_json(1))}},
        {token_route,
         {token_reply("access-1", "refresh-1"), oauth_error_reply("invalid_grant"),
          token_reply("access-2", "refresh-2")}},
        {"GET /v1/me",
         {json_reply(200, me_json), json_reply(200, me_json), slow_refusal,
          json_reply(200, me_json)}},
        {events_route, {no_events_reply()}},
    });
    Received received;
    CloudSessionLoop loop(settings_of(server), quick_controls(),
                          [&](std::uint64_t s, SessionLoopEvent e) { received.add(s, e); });
    loop.post(SignIn{});
    ASSERT_TRUE(received.wait_for(5));
    loop.post(SelectTeam{});
    ASSERT_TRUE(received.wait_for(6));  // the refresh's status line: its account read is held
    EXPECT_EQ(loop.post(SignIn{}), 2u);
    ASSERT_TRUE(received.wait_for(11));
    const auto events = received.events();
    for (const auto& [sign_in, event] : events) {
        EXPECT_EQ(session_event<SessionExpired>(event), nullptr);
        EXPECT_EQ(std::get_if<CommandFailed>(&event), nullptr);
    }
    const auto* signed_in = session_event<SessionSignedIn>(events[10].second);
    ASSERT_NE(signed_in, nullptr);
    EXPECT_EQ(events[10].first, 2u);
    EXPECT_EQ(loop.sign_in_counter(), 2u);
}

// A command that cannot run for want of a cloud session fails with the reason the session's
// clients could not be made.
TEST_F(CloudSessionLoopTest, ACommandWithoutACloudSessionFailsWithTheClientsText) {
    Received received;
    {
        CloudSessionLoop loop({.api_base_url = "not an address",
                               .sign_in_base_url = "not an address",
                               .client_id = "kelvanor-desktop",
                               .ca_file = std::nullopt},
                              quick_controls(),
                              [&](std::uint64_t s, SessionLoopEvent e) { received.add(s, e); });
        loop.post(SelectTeam{});
        ASSERT_TRUE(received.wait_for(1));
    }
    const auto events = received.events();
    const auto* failed = std::get_if<CommandFailed>(&events[0].second);
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->text.starts_with("invalid Orsolt API base URL: ")) << failed->text;
}

// A credential store that refused one sign-in's refresh token is tried again by the next
// sign-in. The first sign-in fails after its tokens were installed, so the same session stays.
TEST_F(CloudSessionLoopTest, ANewSignInTriesTheCredentialStoreAgain) {
    const std::string no_team =
        R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann"},)"
        R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
        R"("lastUsedAt":""},"organizations":[],"uploadOrganizations":[]})";
    CloudTestServer server({
        {device_route, {json_reply(200, device_authorization_json(1))}},
        // The store keeps no token of more than 1280 characters.
        {token_route,
         {token_reply("access-1", std::string(1281, 'r')), token_reply("access-2", "refresh-2")}},
        {"GET /v1/me",
         {json_reply(200, no_team), json_reply(200, no_team), json_reply(200, me_json)}},
        {events_route, {no_events_reply()}},
    });
    auto store = CloudSession::create(settings_of(server));
    ASSERT_TRUE(store.has_value());
    ASSERT_TRUE((*store)->remove_refresh_token().has_value());
    Received received;
    CloudSessionLoop loop(settings_of(server), quick_controls(),
                          [&](std::uint64_t s, SessionLoopEvent e) { received.add(s, e); });
    loop.post(SignIn{});
    ASSERT_TRUE(received.wait_for(5));
    const auto first = received.events();
    const auto* failed = session_event<SignInFailed>(first[4].second);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text, "Orsolt Cloud has no team available for this account.");
    EXPECT_FALSE((*store)->read_refresh_token()->has_value());

    loop.post(SignIn{});
    ASSERT_TRUE(received.wait_for(10));
    const auto second = received.events();
    ASSERT_NE(session_event<SessionSignedIn>(second[9].second), nullptr);
    EXPECT_EQ((*store)->read_refresh_token()->value_or(""), "refresh-2");
    (*store)->remove_refresh_token();
}

TEST_F(CloudSessionLoopTest, ASignInWaitingForTheUserIsCancelledAndTheLoopStopsPromptly) {
    CloudTestServer server({
        {device_route, {json_reply(200, device_authorization_json(1))}},
        {token_route, {oauth_error_reply("authorization_pending")}},
    });
    Received received;
    CloudSessionLoop loop(settings_of(server), quick_controls(),
                          [&](std::uint64_t s, SessionLoopEvent e) { received.add(s, e); });
    loop.post(SignIn{});
    ASSERT_TRUE(received.wait_for(2));  // the status text, then the code to show
    loop.cancel_sign_in();
    ASSERT_TRUE(received.wait_for(3));
    const auto events = received.events();
    const auto* failed = session_event<SignInFailed>(events[2].second);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text, "authorization was cancelled");

    // A new sign-in is not cancelled by the earlier cancel; the loop's end stops it.
    loop.post(SignIn{});
    ASSERT_TRUE(received.wait_for(5));
}

// The browser's team switch and Reload: the account is read again and the team chosen is the
// one asked for, else the one chosen before, else the account's first; an account that has lost
// every team is refused after the status line was shown.
TEST_F(CloudSessionLoopTest, ATeamRefreshReadsTheAccountAgainAndKeepsTheTeamItChose) {
    const std::string two_teams =
        R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann"},)"
        R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
        R"("lastUsedAt":""},"organizations":[{"id":"org-1","name":"Team"},)"
        R"({"id":"org-2","name":"Second"}],"uploadOrganizations":[]})";
    const std::string no_team =
        R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann"},)"
        R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
        R"("lastUsedAt":""},"organizations":[],"uploadOrganizations":[]})";
    CloudTestServer server({
        {device_route, {json_reply(200, device_authorization_json(1))}},
        {token_route, {token_reply("access-1", "refresh-1")}},
        {"GET /v1/me",
         {json_reply(200, two_teams), json_reply(200, two_teams), json_reply(200, two_teams),
          json_reply(200, two_teams), json_reply(200, two_teams), json_reply(200, no_team)}},
        {events_route, {no_events_reply()}},
    });
    Received received;
    CloudSessionLoop loop(settings_of(server), quick_controls(),
                          [&](std::uint64_t s, SessionLoopEvent e) { received.add(s, e); });
    loop.post(SignIn{});
    ASSERT_TRUE(received.wait_for(5));
    struct Case {
        std::optional<std::string> asked;
        std::string chosen;
    };
    const Case cases[] = {{"org-2", "org-2"}, {std::nullopt, "org-2"}, {"org-9", "org-1"}};
    std::size_t count = 5;
    for (const Case& c : cases) {
        loop.post(SelectTeam{c.asked});
        // A team refresh, even for no team in particular, does not tell again who signed in.
        count += 2;
        ASSERT_TRUE(received.wait_for(count));
        const auto events = received.events();
        const auto* status = session_event<SessionStatusText>(events[count - 2].second);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->text, "Refreshing Orsolt Cloud\u2026");
        const auto* signed_in = session_event<SessionSignedIn>(events[count - 1].second);
        ASSERT_NE(signed_in, nullptr) << c.asked.value_or("none");
        EXPECT_EQ(signed_in->account.active_team_id, c.chosen);
        EXPECT_EQ(signed_in->requested_team, c.asked);
        EXPECT_EQ(signed_in->account.teams.size(), 2u);
        EXPECT_EQ(signed_in->current_events_query.team_id, c.chosen);
    }
    // A command that fails is logged with its text and reported.
    auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    telemetry::set_module_log_sinks({ring});
    loop.post(SelectTeam{"org-1"});
    const bool reported = received.wait_for(count + 2);
    const auto logged = ring->last_formatted();
    telemetry::set_module_log_sinks({});
    ASSERT_TRUE(reported);
    const auto events = received.events();
    const auto* failed = std::get_if<CommandFailed>(&events[count + 1].second);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text, "Orsolt Cloud has no team available for this account.");
    EXPECT_TRUE(std::ranges::any_of(logged, [](const std::string& line) {
        return line.find(
                   "[error] Orsolt Cloud command failed: Orsolt Cloud has no team available "
                   "for this account.") != std::string::npos;
    }));
    // The code, the token, the sign-in's first account read, then an account read and two event
    // listings for each of the four refreshes that found a team, and the last refresh's read.
    EXPECT_EQ(server.requests().size(), 16u);
    for (std::size_t i = 5; i < count + 2; ++i) {
        EXPECT_EQ(session_event<SessionAuthenticated>(received.events()[i].second), nullptr) << i;
    }
}

// A refresh ends with the team's events and those running now, listed at once. A listing the
// cloud refuses the token for is sent again with the other after one renewal; a listing that
// fails otherwise fails the refresh, and no signed-in record goes out.
TEST_F(CloudSessionLoopTest, ATeamRefreshCarriesTheTeamsEventsAndThoseRunningNow) {
    const auto now = std::chrono::system_clock::now();
    const auto at = [&](std::chrono::hours offset) { return format_rfc3339(now + offset); };
    orsolt::api::ResourcePage<orsolt::api::EventSummary> team_page;
    team_page.items.push_back({.id = "e-1", .starts_at = at(-48h), .ends_at = at(-47h)});
    team_page.items.push_back({.id = "e-2", .starts_at = at(-1h), .ends_at = at(1h)});
    team_page.next_cursor = "next";
    team_page.revision = "r";
    // The cloud lists an event about to begin with the one running, and the browser shows both
    // as listed.
    orsolt::api::ResourcePage<orsolt::api::EventSummary> now_page;
    now_page.items.push_back({.id = "e-3", .starts_at = at(1h), .ends_at = at(3h)});
    now_page.items.push_back({.id = "e-2", .starts_at = at(-1h), .ends_at = at(1h)});
    now_page.revision = "r";
    const auto rejected = problem_reply(
        401, R"({"type":"about:blank","title":"Unauthorized","status":401,"code":"unauthorized",)"
             R"("detail":"token expired","requestId":"t"})");
    const auto forbidden = problem_reply(
        403, R"({"type":"about:blank","title":"Forbidden","status":403,"code":"forbidden",)"
             R"("detail":"no access to the events","requestId":"t"})");
    const std::string team_route = "GET /v1/events?limit=100&organizationId=org-1";
    CloudTestServer server({
        {device_route, {json_reply(200, device_authorization_json(1))}},
        {token_route, {token_reply("access-1", "refresh-1"), token_reply("access-2", "refresh-2")}},
        {"GET /v1/me", {json_reply(200, me_json)}},
        {team_route,
         {json_reply(200, orsolt::api::testing::json_of(team_page)), rejected,
          json_reply(200, orsolt::api::testing::json_of(team_page)), forbidden}},
        {team_route + "&from=*", {json_reply(200, orsolt::api::testing::json_of(now_page))}},
    });
    Received received;
    CloudSessionLoop loop(settings_of(server), quick_controls(),
                          [&](std::uint64_t s, SessionLoopEvent e) { received.add(s, e); });
    loop.post(SignIn{});
    ASSERT_TRUE(received.wait_for(5));
    const auto signed_in_events = received.events();
    const auto* signed_in = session_event<SessionSignedIn>(signed_in_events[4].second);
    ASSERT_NE(signed_in, nullptr);
    ASSERT_EQ(signed_in->team_events.items.size(), 2u);
    EXPECT_EQ(signed_in->team_events.next_cursor, "next") << "kept as a page";
    ASSERT_EQ(signed_in->current_events.items.size(), 2u);
    EXPECT_EQ(signed_in->current_events.items[0].id, "e-3");
    EXPECT_EQ(signed_in->current_events.items[1].id, "e-2");
    // The running events are asked from the moment of the refresh to a millisecond later, the
    // earliest first.
    const CurrentEventsAsked& asked = signed_in->current_events_query;
    EXPECT_LT(asked.from, asked.to);
    EXPECT_EQ(asked.from.size(), std::string("2026-01-01T10:00:00.000Z").size()) << asked.from;
    const std::vector<orsolt::api::testing::RecordedRequest> sent = server.requests();
    EXPECT_TRUE(std::ranges::any_of(sent, [&](const auto& request) {
        return request.target.starts_with("/v1/events?limit=100&organizationId=org-1&from=") &&
               request.target.ends_with("&order=asc");
    }));

    const auto listings = [&](const std::string& token) {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.target.starts_with("/v1/events?") &&
                     request.headers.at("authorization") == "Bearer " + token;
        return count;
    };
    loop.post(SelectTeam{std::nullopt});
    ASSERT_TRUE(received.wait_for(7));
    const auto renewed_events = received.events();
    EXPECT_NE(session_event<SessionSignedIn>(renewed_events[6].second), nullptr);
    EXPECT_EQ(listings("access-1"), 4u) << "both listings of the sign-in, both refused ones";
    EXPECT_EQ(listings("access-2"), 2u) << "both sent again after one renewal";

    loop.post(SelectTeam{std::nullopt});
    ASSERT_TRUE(received.wait_for(9));
    const auto failed_events = received.events();
    const auto* failed = std::get_if<CommandFailed>(&failed_events[8].second);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text, "no access to the events");
}

// A loop that stops runs the commands still queued, within the grace a quit waits: a sign-out
// asked for just before the quit still ends the session at the cloud, unless the command before
// it outlasts the grace; a sign-in still queued is never begun, for nobody is there to approve it.
TEST_F(CloudSessionLoopTest, AStoppingLoopRunsTheQueuedCommandsWithinItsGrace) {
    struct Case {
        const char* what;
        std::chrono::milliseconds slow;  // how long the command before the queued one takes
        SessionCommand queued;
        std::string route;
        std::size_t requests;  // to `route` once the loop has stopped
    };
    const Case cases[] = {
        {"a queued sign-out runs", 300ms, SignOut{}, "DELETE /v1/connection", 1},
        {"a sign-out past the grace is dropped", session_loop_stop_grace + 1s, SignOut{},
         "DELETE /v1/connection", 0},
        {"a queued sign-in is not begun", 300ms, SignIn{}, device_route, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestReply slow_me = json_reply(200, me_json);
        slow_me.delay = c.slow;
        CloudTestServer server({
            {device_route, {json_reply(200, device_authorization_json(1))}},
            {token_route, {token_reply("access-1", "refresh-1")}},
            {"GET /v1/me", {json_reply(200, me_json), slow_me}},
            {events_route, {no_events_reply()}},
            {"DELETE /v1/connection", {json_reply(204, "")}},
        });
        Received received;
        {
            CloudSessionLoop loop(settings_of(server), quick_controls(),
                                  [&](std::uint64_t s, SessionLoopEvent e) { received.add(s, e); });
            loop.post(SignIn{});
            ASSERT_TRUE(received.wait_for(4));
            loop.post(SelectTeam{});
            loop.post(c.queued);
        }
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.method + " " + request.target == c.route;
        EXPECT_EQ(count, c.requests);
    }
}

}  // namespace
}  // namespace kelvanor::desk
