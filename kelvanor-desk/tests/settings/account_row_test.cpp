// The account row of the Settings window: signed out, its "Sign in" button opens the cloud
// sign-in over the Settings, against a cloud on the loopback; signed in, it offers "Sign out".
// What the sign-in shows follows the session changes the cloud announces.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_sign_in_view.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "settings/settings_window_fixture.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/screenshot.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/test_certificates.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using orsolt::api::testing::CloudTestServer;
using testing::SettingsWindowFixture;

bool requested(const CloudTestServer& server, std::string_view route) {
    for (const auto& request : server.requests())
        if (request.method + " " + request.target == route)
            return true;
    return false;
}

// The cloud state alone, without its runtime: what the row shows for it.
void set_cloud(SettingsWindowFixture& f, OrsoltCloud state) {
    f.app.set_global(OrsoltCloudGlobal{f.app.new_entity_with(std::move(state))});
}

// The program's cloud against `server`, its sign-in polling every 20 ms, with every session
// change it announces recorded.
struct CloudOnLoopback {
    SettingsWindowFixture f;
    std::vector<CloudSessionChange> changes;
    kui::Subscription recording;

    explicit CloudOnLoopback(const CloudTestServer& server) {
        CloudProgramSettings settings;
        settings.runtime.session = {.api_base_url = server.url(),
                                    .sign_in_base_url = server.url("auth/"),
                                    .client_id = "kelvanor-desktop",
                                    .ca_file = orsolt::api::testing::test_certificates().authority};
        // A sign-in an earlier test left in the process's keyring for an address like this one
        // goes, so that the start finds none.
        if (auto stale = CloudSession::create(settings.runtime.session))
            (void)(*stale)->remove_refresh_token();
        settings.runtime.downloads_folder = f.folder.path() / "downloads";
        settings.open_url = [](const std::string&) {};
        settings.poll_wait = [](std::chrono::seconds) { std::this_thread::sleep_for(20ms); };
        f.app.set_global(std::move(settings));
        install_orsolt_cloud(f.app, f.handle, {});
        recording = f.app.subscribe<CloudSessionChanged>(
            cloud(), [this](const OrsoltCloudEntity&, const CloudSessionChanged& changed,
                            kui::App&) { changes.push_back(changed.change); });
    }
    ~CloudOnLoopback() { stop_orsolt_cloud(f.app); }

    OrsoltCloudEntity cloud() { return *orsolt_cloud_entity(f.app); }
    const OrsoltCloud& state() { return cloud().read(f.app); }
    // Settles the window until `done`; false after 10 s.
    template <class F>
    bool settle_until(F done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            f.settle();
            std::this_thread::sleep_for(10ms);
        }
        f.settle();
        return true;
    }
    template <class C>
    std::size_t count_of() const {
        std::size_t n = 0;
        for (const CloudSessionChange& change : changes)
            n += std::holds_alternative<C>(change);
        return n;
    }
};

TEST(SettingsAccountRow, SignedOutItsButtonOpensTheSignInOverTheSettingsWhereItCanBeCancelled) {
    std::string why;
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    using namespace orsolt::api::testing;
    // The user never approves: the sign-in waits, showing its code.
    CloudTestServer server({{device_route, {json_reply(200, device_authorization_json(1))}},
                            {token_route, {oauth_error_reply("authorization_pending")}}});
    CloudOnLoopback c(server);
    SettingsWindowFixture& f = c.f;

    ASSERT_TRUE(f.open());
    EXPECT_TRUE(f.shown("Account"));
    EXPECT_TRUE(f.shown("Orsolt Cloud"));
    // As at the program's start, the stored session (none) is looked for first.
    ASSERT_TRUE(c.settle_until([&] { return c.state().connecting; }));
    const auto* button = f.button("Sign in");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->info.state.disabled);
    EXPECT_TRUE(testing::save_screenshot(f.window(), f.app, "settings_account_signed_out.png"));
    ASSERT_TRUE(f.click_button("Sign in"));

    EXPECT_EQ(f.dialog_count(), 2U) << "the sign-in opens over the Settings";
    EXPECT_TRUE(f.shown(sign_in_dialog_title));
    EXPECT_TRUE(c.state().signing_in);
    ASSERT_TRUE(c.settle_until([&] { return f.shown("WDJB-MJHT"); })) << "the code to approve";
    EXPECT_TRUE(requested(server, device_route));
    EXPECT_TRUE(f.shown("Waiting for approval in your browser\u2026"));
    EXPECT_TRUE(testing::save_screenshot(f.window(), f.app, "settings_sign_in_code.png"));

    // Cancel ends the sign-in at once and takes the sign-in away; the Settings stay.
    ASSERT_TRUE(f.click_button("Cancel"));
    EXPECT_EQ(f.dialog_count(), 1U);
    EXPECT_FALSE(c.state().signing_in);
    EXPECT_FALSE(c.state().authorization_pending);
    EXPECT_FALSE(c.state().status_text);
    EXPECT_NE(f.button("Sign in"), nullptr);
    EXPECT_FALSE(f.shown("WDJB-MJHT"));
    // The runtime stops polling and reports the sign-in it ended, which nothing shows now.
    ASSERT_TRUE(c.settle_until([&] { return c.count_of<session_change::SignInFailed>() == 1; }));
    EXPECT_EQ(f.dialog_count(), 1U);
    EXPECT_FALSE(f.shown("authorization was cancelled"));
}

// A refused sign-in is told in the sign-in, which offers to try again; the panel's status line
// is left clear. Approved the second time, the sign-in goes by itself and the Settings offer
// "Sign out", which ends the session.
TEST(SettingsAccountRow, AFailedSignInIsToldInTheSignInAndTheNextOneSignsInAndOut) {
    std::string why;
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    using namespace orsolt::api::testing;
    const std::string me =
        R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann Lee"},)"
        R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
        R"("lastUsedAt":""},"organizations":[{"id":"org-1","name":"Team"}],)"
        R"("uploadOrganizations":[]})";
    CloudTestServer server(
        {{device_route,
          {json_reply(200, device_authorization_json(1)),
           json_reply(200, device_authorization_json(1))}},
         {token_route, {oauth_error_reply("access_denied"), token_reply("access-1", "refresh-1")}},
         {"GET /v1/me", {json_reply(200, me)}},
         {events_route, {no_events_reply()}},
         {"DELETE /v1/connection", {TestReply{.status = 204}}}});
    CloudOnLoopback c(server);
    SettingsWindowFixture& f = c.f;
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(c.settle_until([&] { return c.state().connecting; }));
    ASSERT_TRUE(f.click_button("Sign in"));

    ASSERT_TRUE(c.settle_until([&] { return c.count_of<session_change::SignInFailed>() == 1; }));
    EXPECT_EQ(std::get<session_change::SignInFailed>(c.changes.back()).message,
              "authorization was denied");
    EXPECT_TRUE(f.shown("authorization was denied"));
    EXPECT_FALSE(c.state().status_text) << "no work is under way";
    EXPECT_FALSE(c.state().signing_in);
    EXPECT_EQ(f.dialog_count(), 2U) << "the sign-in stays to tell why";
    EXPECT_TRUE(testing::save_screenshot(f.window(), f.app, "settings_sign_in_failed.png"));

    // The sign-in's own Sign in tries again: the failure goes, and the approval closes it.
    const std::size_t before = f.dialog_count();
    ASSERT_TRUE(f.click_button("Sign in"));
    EXPECT_EQ(f.dialog_count(), before) << "tried again in the sign-in itself";
    EXPECT_FALSE(f.shown("authorization was denied"));
    ASSERT_TRUE(c.settle_until([&] { return c.count_of<session_change::Authenticated>() == 1; }));
    ASSERT_TRUE(
        c.settle_until([&] { return f.dialog_count() == 1 && f.button("Sign out") != nullptr; }));
    EXPECT_FALSE(f.shown(sign_in_dialog_title));

    ASSERT_TRUE(f.click_button("Sign out"));
    ASSERT_TRUE(c.settle_until([&] { return c.count_of<session_change::SignedOut>() == 2; }));
    ASSERT_TRUE(c.settle_until([&] { return f.button("Sign in") != nullptr; }));
    EXPECT_EQ(f.button("Sign out"), nullptr);
}

// Signed in, the row is the "Sign out" button alone, even without the cloud's runtime, which
// then leaves the session as it is.
TEST(SettingsAccountRow, SignedInItOffersSignOutInPlaceOfSignIn) {
    SettingsWindowFixture f;
    OrsoltCloud state;
    state.account = CloudAccount{.user = {"u-1", "ann@example.com", "Ann Lee", std::nullopt},
                                 .teams = {},
                                 .active_team_id = {}};
    set_cloud(f, std::move(state));
    ASSERT_TRUE(f.open());
    EXPECT_FALSE(f.shown("Ann Lee"));
    EXPECT_EQ(f.button("Sign in"), nullptr);
    const auto* sign_out = f.button("Sign out");
    ASSERT_NE(sign_out, nullptr);
    EXPECT_FALSE(sign_out->info.state.disabled);
    EXPECT_TRUE(testing::save_screenshot(f.window(), f.app, "settings_account_signed_in.png"));
    ASSERT_TRUE(f.click_button("Sign out"));
    EXPECT_TRUE(orsolt_cloud_entity(f.app)->read(f.app).account);
}

// Without the cloud's runtime "Sign in" still opens the sign-in, where no sign-in starts.
TEST(SettingsAccountRow, WithoutTheCloudsRuntimeSignInOpensTheSignInAndWithoutTheCloudNoRowShows) {
    SettingsWindowFixture without;
    ASSERT_TRUE(without.open());
    EXPECT_FALSE(without.shown("Orsolt Cloud")) << "a program without the cloud";

    SettingsWindowFixture f;
    set_cloud(f, OrsoltCloud{});
    ASSERT_TRUE(f.open());
    const auto* button = f.button("Sign in");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->info.state.disabled);
    ASSERT_TRUE(f.click_button("Sign in"));
    EXPECT_EQ(f.dialog_count(), 2U);
    EXPECT_TRUE(f.shown(sign_in_dialog_title));
    EXPECT_FALSE(orsolt_cloud_entity(f.app)->read(f.app).signing_in);
}

}  // namespace
}  // namespace kelvanor::desk
