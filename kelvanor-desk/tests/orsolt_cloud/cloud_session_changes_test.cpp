// What the program's cloud state announces of its session, against a cloud on the loopback: the
// start's restore, a sign-in begun, waiting with its code, cancelled, refused, approved, restored
// at the next start and signed out, each with what it carries.

#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/root_window.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/test_certificates.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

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

const std::string session_user_me_json =
    R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann Driver"},)"
    R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
    R"("lastUsedAt":""},"organizations":[{"id":"org-1","name":"Northern Racing"}],)"
    R"("uploadOrganizations":[]})";

// The program's cloud state in a window of its own, its sign-in polling every 10 ms, with every
// session change it announces recorded in order.
CloudSessionSettings session_settings(const CloudTestServer& server) {
    return {.api_base_url = server.url(),
            .sign_in_base_url = server.url("auth/"),
            .client_id = "kelvanor-desktop",
            .ca_file = orsolt::api::testing::test_certificates().authority};
}

// A sign-in an earlier test left in the process's keyring for an address like this one goes, so
// that the start finds none.
void forget_stored_sign_in(const CloudTestServer& server) {
    auto session = CloudSession::create(session_settings(server));
    ASSERT_TRUE(session.has_value()) << session.error();
    ASSERT_TRUE((*session)->remove_refresh_token().has_value());
}

class AnnouncedSession {
  public:
    AnnouncedSession(const CloudTestServer& server, const std::filesystem::path& downloads) {
        CloudProgramSettings settings;
        settings.runtime.session = session_settings(server);
        settings.runtime.downloads_folder = downloads;
        settings.open_url = [](const std::string&) {};
        settings.poll_wait = [](std::chrono::seconds) { std::this_thread::sleep_for(10ms); };
        w.app.set_global(std::move(settings));
        install_orsolt_cloud(w.app, w.handle, {});
        recording_ = w.app.subscribe<CloudSessionChanged>(
            cloud(), [this](const OrsoltCloudEntity&, const CloudSessionChanged& changed,
                            kui::App&) { changes.push_back(changed.change); });
    }
    ~AnnouncedSession() { stop_orsolt_cloud(w.app); }

    OrsoltCloudEntity cloud() { return *orsolt_cloud_entity(w.app); }
    const OrsoltCloud& state() { return cloud().read(w.app); }
    void act(const std::function<void(OrsoltCloud&, kui::Context<OrsoltCloud>&)>& step) {
        w.app.update(cloud(), step);
        w.settle();
    }
    // Runs the UI thread's work until `count` changes were announced; false after ten seconds.
    bool announced(std::size_t count) {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (changes.size() < count) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            w.settle();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // Runs the UI thread's work until the signed-in account has come; false after ten seconds.
    bool account_loaded() {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!state().account) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            w.settle();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    testing::RootWindow w;
    std::vector<CloudSessionChange> changes;

  private:
    kui::Subscription recording_;
};

struct CloudSessionChanges : ::testing::Test {
    std::filesystem::path downloads =
        std::filesystem::temp_directory_path() /
        ("kelvanor-session-changes-" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    void SetUp() override {
        std::string why;
        if (!platform::testing::use_private_keyring(why))
            GTEST_SKIP() << "no keyring daemon: " << why;
    }
    void TearDown() override { std::filesystem::remove_all(downloads); }
};

TEST_F(CloudSessionChanges, ACancelledSignInIsAnnouncedAtOnceAndItsEndWhenTheRuntimeStops) {
    // The user never approves: the sign-in waits with its code until it is cancelled.
    CloudTestServer server({{device_route, {json_reply(200, device_authorization_json(1))}},
                            {token_route, {oauth_error_reply("authorization_pending")}}});
    forget_stored_sign_in(server);
    AnnouncedSession s(server, downloads);
    ASSERT_TRUE(s.announced(1)) << "the start looks for a stored session";
    EXPECT_TRUE(std::holds_alternative<session_change::SignedOut>(s.changes[0]));

    s.act([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.sign_in(cx); });
    ASSERT_GE(s.changes.size(), 2U) << "begun";
    ASSERT_TRUE(s.announced(3)) << "waiting with its code";
    EXPECT_TRUE(s.state().authorization_pending);
    for (std::size_t i : {1U, 2U})
        EXPECT_TRUE(std::holds_alternative<session_change::AuthorizationChanged>(s.changes[i]));

    s.act([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.cancel_sign_in(cx); });
    ASSERT_GE(s.changes.size(), 4U) << "the cancel is announced before the runtime answers";
    EXPECT_TRUE(std::holds_alternative<session_change::AuthorizationChanged>(s.changes[3]));
    EXPECT_FALSE(s.state().signing_in);
    EXPECT_FALSE(s.state().authorization_pending);
    EXPECT_FALSE(s.state().status_text);

    ASSERT_TRUE(s.announced(5));
    const auto* ended = std::get_if<session_change::SignInFailed>(&s.changes[4]);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->message, "authorization was cancelled");
    EXPECT_FALSE(s.state().status_text) << "nothing is under way";
}

// A refused sign-in carries its text and leaves the status line clear; the next one is
// announced with the account's user, then restored at the next start, and signed out there.
TEST_F(CloudSessionChanges, ARefusedSignInCarriesItsTextAndAnApprovedOneTheUserAtEachStart) {
    CloudTestServer server({{device_route,
                             {json_reply(200, device_authorization_json(1)),
                              json_reply(200, device_authorization_json(1))}},
                            {token_route,
                             {oauth_error_reply("access_denied"), token_reply("access-1", "r-1"),
                              token_reply("access-2", "r-2")}},
                            {"GET /v1/me", {json_reply(200, session_user_me_json)}},
                            {events_route, {no_events_reply()}},
                            {"DELETE /v1/connection", {TestReply{.status = 204}}}});
    forget_stored_sign_in(server);
    {
        AnnouncedSession s(server, downloads);
        ASSERT_TRUE(s.announced(1));
        s.act([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.sign_in(cx); });
        ASSERT_TRUE(s.announced(4));  // begun, its code, refused
        const auto* refused = std::get_if<session_change::SignInFailed>(&s.changes[3]);
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->message, "authorization was denied");
        EXPECT_FALSE(s.state().status_text);
        EXPECT_FALSE(s.state().signing_in);
        EXPECT_FALSE(s.state().authorization_pending);

        s.act([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.sign_in(cx); });
        ASSERT_TRUE(s.announced(7));  // begun, its code, signed in
        const auto* signed_in = std::get_if<session_change::Authenticated>(&s.changes[6]);
        ASSERT_NE(signed_in, nullptr);
        EXPECT_EQ(signed_in->user_id, "u-1");
        EXPECT_EQ(signed_in->display_name, "Ann Driver");
        EXPECT_FALSE(signed_in->restored);
        // Announced once the person is known: the code and the progress are gone, and the
        // account's teams and events come after.
        EXPECT_FALSE(s.state().connecting);
        EXPECT_FALSE(s.state().signing_in);
        EXPECT_FALSE(s.state().authorization_pending);
        EXPECT_TRUE(s.account_loaded());
    }
    AnnouncedSession next(server, downloads);
    ASSERT_TRUE(next.announced(1));
    const auto* restored = std::get_if<session_change::Authenticated>(&next.changes[0]);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->display_name, "Ann Driver");
    EXPECT_TRUE(restored->restored);
    ASSERT_TRUE(next.account_loaded());
    next.act([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.sign_out(cx); });
    ASSERT_TRUE(next.announced(2));
    EXPECT_TRUE(std::holds_alternative<session_change::SignedOut>(next.changes[1]));
}

// An account the cloud gives no team is still someone signed in: the sign-in is announced and
// its progress and code go, then it fails for want of a team. The browser is not left connecting,
// so it offers a reload and shows what is kept for offline use.
TEST_F(CloudSessionChanges, AnAccountWithoutATeamIsAnnouncedThenItsSignInFails) {
    const std::string without_team =
        R"({"user":{"id":"u-2","email":"bo@example.com","displayName":"Bo"},)"
        R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
        R"("lastUsedAt":""},"organizations":[],"uploadOrganizations":[]})";
    CloudTestServer server({{device_route, {json_reply(200, device_authorization_json(1))}},
                            {token_route, {token_reply("access-1", "r-1")}},
                            {"GET /v1/me", {json_reply(200, without_team)}}});
    forget_stored_sign_in(server);
    AnnouncedSession s(server, downloads);
    ASSERT_TRUE(s.announced(1));
    EXPECT_TRUE(s.state().connecting) << "no stored session";
    s.act([](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.sign_in(cx); });
    ASSERT_TRUE(s.announced(5));  // begun, its code, the person, the failure
    const auto* signed_in = std::get_if<session_change::Authenticated>(&s.changes[3]);
    ASSERT_NE(signed_in, nullptr);
    EXPECT_EQ(signed_in->user_id, "u-2");
    EXPECT_EQ(signed_in->display_name, "Bo");
    const auto* failed = std::get_if<session_change::SignInFailed>(&s.changes[4]);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message, "Orsolt Cloud has no team available for this account.");
    EXPECT_FALSE(s.state().connecting);
    EXPECT_FALSE(s.state().signing_in);
    EXPECT_FALSE(s.state().authorization_pending);
    EXPECT_FALSE(s.state().account);
}

}  // namespace
}  // namespace kelvanor::desk
