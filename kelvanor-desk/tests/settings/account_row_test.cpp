// The account row of the Settings window: signed out, its "Sign in" button closes the Settings
// and starts the cloud sign-in in the browser's sheet over the window's root; signed in, it
// names the user.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "orsolt-ui/root/root.hpp"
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

TEST(SettingsAccountRow, SignedOutItsButtonClosesTheSettingsAndStartsTheSignInOverTheRoot) {
    std::string why;
    if (!platform::testing::use_private_keyring(why))
        GTEST_SKIP() << "no keyring daemon: " << why;
    using namespace orsolt::api::testing;
    // The user never approves: the sign-in waits, showing its code.
    CloudTestServer server({{device_route, {json_reply(200, device_authorization_json(1))}},
                            {token_route, {oauth_error_reply("authorization_pending")}}});
    SettingsWindowFixture f;
    CloudProgramSettings settings;
    settings.runtime.session = {.api_base_url = server.url(),
                                .sign_in_base_url = server.url("auth/"),
                                .client_id = "kelvanor-desktop",
                                .ca_file = test_certificates().authority};
    settings.runtime.downloads_folder = f.folder.path() / "downloads";
    settings.open_url = [](const std::string&) {};
    settings.poll_wait = [](std::chrono::seconds) { std::this_thread::sleep_for(20ms); };
    f.app.set_global(std::move(settings));
    install_orsolt_cloud(f.app, f.handle, {});
    const OrsoltCloudEntity cloud = *orsolt_cloud_entity(f.app);

    ASSERT_TRUE(f.open());
    EXPECT_TRUE(f.shown("Account"));
    EXPECT_TRUE(f.shown("Orsolt Cloud"));
    // As at the program's start, the stored session (none) is looked for first.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!cloud.read(f.app).connecting) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the restore never answered";
        f.settle();
        std::this_thread::sleep_for(10ms);
    }
    const auto* button = f.button("Sign in");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->info.state.disabled);
    EXPECT_TRUE(testing::save_screenshot(f.window(), f.app, "settings_account_signed_out.png"));
    ASSERT_TRUE(f.click_button("Sign in"));

    EXPECT_EQ(f.dialog_count(), 0U) << "the Settings stay over the sign-in";
    const auto root = root::root_of_window(f.window(), f.app);
    ASSERT_TRUE(root);
    EXPECT_TRUE(f.app.read(*root).cloud_browser_open());
    EXPECT_TRUE(orsolt::ui::Root::read(f.window(), f.app).sheet_open());
    while (!cloud.read(f.app).authorization_pending) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the sign-in showed no code";
        f.settle();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(cloud.read(f.app).signing_in);
    EXPECT_TRUE(requested(server, device_route));
    stop_orsolt_cloud(f.app);
}

TEST(SettingsAccountRow, SignedInItNamesTheUserAndOffersNoSignIn) {
    SettingsWindowFixture f;
    OrsoltCloud state;
    state.account = CloudAccount{.user = {"u-1", "ann@example.com", "Ann Lee", std::nullopt},
                                 .teams = {},
                                 .active_team_id = {}};
    set_cloud(f, std::move(state));
    ASSERT_TRUE(f.open());
    EXPECT_TRUE(f.shown("Ann Lee"));
    EXPECT_EQ(f.button("Sign in"), nullptr);
    EXPECT_TRUE(testing::save_screenshot(f.window(), f.app, "settings_account_signed_in.png"));
}

TEST(SettingsAccountRow, WithoutTheCloudsRuntimeTheButtonIsDisabledAndWithoutTheCloudNoRowShows) {
    SettingsWindowFixture without;
    ASSERT_TRUE(without.open());
    EXPECT_FALSE(without.shown("Orsolt Cloud")) << "a program without the cloud";

    SettingsWindowFixture f;
    set_cloud(f, OrsoltCloud{});
    ASSERT_TRUE(f.open());
    const auto* button = f.button("Sign in");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->info.state.disabled);
}

}  // namespace
}  // namespace kelvanor::desk
