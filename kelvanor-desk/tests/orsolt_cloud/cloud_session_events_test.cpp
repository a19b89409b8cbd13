#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_runtime_reports.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/util/log.hpp"

#include <spdlog/sinks/ringbuffer_sink.h>

namespace kelvanor::desk {
namespace {

CloudAccount account() {
    return {.user = {"u-1", "ann@example.com", "Ann", std::nullopt},
            .teams = {{"org-1", "Team", std::nullopt}},
            .active_team_id = "org-1"};
}

TEST(CloudSessionEvents, TheStateFollowsASignInAndItsEnd) {
    OrsoltCloud cloud;
    cloud.connecting = true;
    apply_session_event(cloud, SessionStatusText{requesting_authorization_text});
    EXPECT_EQ(cloud.status_text, requesting_authorization_text);
    apply_session_event(cloud, AuthorizationPending{"WDJB-MJHT", "https://example.com/device"});
    ASSERT_TRUE(cloud.authorization_pending.has_value());
    EXPECT_EQ(cloud.authorization_pending->user_code, "WDJB-MJHT");
    EXPECT_EQ(cloud.status_text, "Waiting for approval in your browser\u2026");

    apply_session_event(cloud, SessionSignedIn{account(), false});
    EXPECT_FALSE(cloud.connecting);
    EXPECT_FALSE(cloud.authorization_pending.has_value());
    ASSERT_TRUE(cloud.account.has_value());
    EXPECT_EQ(cloud.account->active_team_id, "org-1");

    // A failed second sign-in leaves the session, and no work under way in the status line (its
    // text is the sign-in's to tell); an expiry ends the session, with no work under way.
    cloud.status_text = requesting_authorization_text;
    apply_session_event(cloud, SignInFailed{"authorization was denied"});
    EXPECT_TRUE(cloud.account.has_value());
    EXPECT_FALSE(cloud.status_text.has_value());
    apply_session_event(cloud, SessionExpired{});
    EXPECT_TRUE(cloud.connecting);
    EXPECT_FALSE(cloud.account.has_value());
    EXPECT_FALSE(cloud.status_text.has_value());

    apply_session_event(cloud, SessionSignedIn{account(), true});
    apply_session_event(cloud, SessionSignedOut{});
    EXPECT_TRUE(cloud.connecting);
    EXPECT_FALSE(cloud.status_text.has_value());
    auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    telemetry::set_module_log_sinks({ring});
    // An unreadable store at start ends the connecting line; its reason goes to the log only.
    cloud.status_text = restoring_session_text;
    apply_session_event(cloud, SessionUnreadable{"Could not read the system credential store: x"});
    auto records = ring->last_formatted();
    telemetry::set_module_log_sinks({});
    EXPECT_FALSE(cloud.status_text.has_value()) << "a failure is not work under way";
    EXPECT_TRUE(cloud.connecting);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("[warning] Orsolt Cloud session could not be read: Could not read "
                              "the system credential store: x"),
              std::string::npos)
        << records[0];
}

// A session the cloud could not restore leaves the browser offline, not signed out: its local
// copies stay usable. A sign-out leaves no usable session; a signed-in account ends both.
TEST(CloudSessionEvents, ASessionNotRestoredIsOfflineAndASignInEndsIt) {
    OrsoltCloud cloud;
    cloud.status_text = restoring_session_text;
    apply_session_event(cloud, SessionNotRestored{"Could not reach Orsolt Cloud."});
    EXPECT_TRUE(cloud.offline);
    EXPECT_FALSE(cloud.connecting);
    EXPECT_FALSE(cloud.status_text.has_value()) << "the header says it is offline instead";

    apply_session_event(cloud, SessionSignedIn{account(), true});
    EXPECT_FALSE(cloud.offline);
    EXPECT_TRUE(cloud.online());
    apply_session_event(cloud, SessionSignedOut{});
    EXPECT_TRUE(cloud.connecting);
    EXPECT_FALSE(cloud.offline);
    EXPECT_FALSE(cloud.online());
}

// What a command begun before the person's latest sign-in reports belongs to the session that
// sign-in replaces: it is not applied. The sign-in's own reports and a transfer's end are.
TEST(CloudSessionEvents, ReportsOfCommandsBegunBeforeTheLatestSignInAreNotApplied) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    OrsoltCloud state;
    state.sign_in_begun = 2;
    const auto cloud = app.new_entity_with(std::move(state));
    const auto report = [&](CloudRuntimeReport r) {
        app.update(cloud, [&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            apply_runtime_report(c, std::move(r), cx);
        });
    };
    report(SessionReport{.sign_in = 1, .event = CloudSessionEvent(SessionStatusText{"old"})});
    EXPECT_FALSE(app.read(cloud).status_text.has_value());
    report(SessionReport{.sign_in = 2, .event = CloudSessionEvent(SessionStatusText{"new"})});
    EXPECT_EQ(app.read(cloud).status_text, "new");
}

// A command that fails while a sign-in runs ends the sign-in: its progress and code go. A
// signed-in account stays, offline, until the next one comes.
TEST(CloudSessionEvents, AFailedCommandEndsARunningSignIn) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    for (const bool signed_in : {false, true}) {
        OrsoltCloud state;
        state.connecting = !signed_in;
        if (signed_in)
            state.account = account();
        state.signing_in = true;
        state.authorization_pending = AuthorizationPending{"WDJB-MJHT", "https://example.com/d"};
        const auto cloud = app.new_entity_with(std::move(state));
        app.update(cloud, [&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            apply_runtime_report(c, SessionReport{.event = CommandFailed{"Could not sign in."}},
                                 cx);
        });
        const OrsoltCloud& after = app.read(cloud);
        EXPECT_FALSE(after.signing_in) << signed_in;
        EXPECT_FALSE(after.authorization_pending) << signed_in;
        EXPECT_TRUE(after.offline) << signed_in;
        EXPECT_EQ(after.account.has_value(), signed_in);
    }
}

// The person is known before the account's teams are read: the browser stops connecting and the
// code goes, with nothing of an account yet.
TEST(CloudSessionEvents, AnAuthenticatedPersonEndsConnectingBeforeTheAccountComes) {
    OrsoltCloud cloud;
    cloud.connecting = true;
    apply_session_event(cloud, AuthorizationPending{"WDJB-MJHT", "https://example.com/device"});
    apply_session_event(cloud, SessionAuthenticated{"u-1", "Ann", false});
    EXPECT_FALSE(cloud.connecting);
    EXPECT_FALSE(cloud.authorization_pending);
    EXPECT_FALSE(cloud.account);
}

}  // namespace
}  // namespace kelvanor::desk
