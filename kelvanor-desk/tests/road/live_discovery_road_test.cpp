// The Live Devices tab of the cloud browser in the program's window asks the cloud on the
// loopback for the team's live devices on a road of its own: a collection that the cloud is
// slow to give, still loading when the tab is chosen, does not hold the devices back. A later
// search that fails shows its error above the devices found before; one that finds the session
// expired says so there and signs nobody out.

#include <gtest/gtest.h>

#include "kelvanor-desk/orsolt_cloud/cloud_browser_panel.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "road/road_views.hpp"
#include "support/catalog_fixtures.hpp"
#include "support/cloud_test_server.hpp"
#include "support/private_keyring.hpp"
#include "support/sign_in_fixtures.hpp"
#include "support/test_certificates.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kelvanor::desk {
namespace {

using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::json_reply;
using orsolt::api::testing::RecordedRequest;
using orsolt::api::testing::TestReply;
using testing::click_button;
using testing::ProgramHome;
using testing::RoadProgram;

const std::string discovery_me_json =
    R"({"user":{"id":"u-1","email":"ann@example.com","displayName":"Ann Driver"},)"
    R"("connection":{"clientId":"kelvanor-desktop","scopes":[],"connectedAt":"",)"
    R"("lastUsedAt":""},"organizations":[{"id":"org-1","name":"Northern Racing"}],)"
    R"("uploadOrganizations":[{"id":"org-1","name":"Northern Racing"}]})";

// The team's one live device, by its name.
std::string discovery_devices_json(const std::string& name) {
    return R"({"items":[{"deviceId":"dev-1","deviceName":")" + name +
           R"(","telemetryStreamId":"s-1","logicalSessionId":"l-1","epochId":"e-1",)"
           R"("startedAt":"2026-12-28T10:00:00Z","lastActivityAt":"2026-12-28T10:05:00Z"}]})";
}
const std::string discovery_empty_page = R"({"items":[],"revision":"r"})";

// A reply the cloud holds back until the test lets it go (or a while has passed, so that a
// failed test still ends).
class HeldCloudReply {
  public:
    TestReply reply(std::string body) {
        return TestReply{.respond = [this, body](const RecordedRequest&) {
            std::unique_lock lock(mutex_);
            ++held_;
            released_.wait_for(lock, std::chrono::seconds(40), [&] { return let_go_; });
            return json_reply(200, body);
        }};
    }
    bool held() {
        std::lock_guard lock(mutex_);
        return held_ > 0;
    }
    void let_go() {
        std::lock_guard lock(mutex_);
        let_go_ = true;
        released_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    int held_ = 0;
    bool let_go_ = false;
};

// The team's cloud on the loopback, answering side by side, with the live devices' replies
// given and every other list empty; the program signed in there with the browser open.
class DiscoveryRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (!platform::testing::use_private_keyring(why))
            GTEST_SKIP() << "no keyring daemon: " << why;
        (void)orsolt::api::testing::test_certificates();  // made before the home's temp folder
    }
    void TearDown() override { held.let_go(); }

    std::map<std::string, std::vector<TestReply>> routes(std::vector<TestReply> devices,
                                                         TestReply laps) {
        using namespace orsolt::api::testing;
        return {
            {device_route, {json_reply(200, device_authorization_json(1))}},
            {token_route, {token_reply("access-1", "refresh-1")}},
            {"GET /v1/me", {json_reply(200, discovery_me_json)}},
            {"GET /v1/live-devices?organizationId=org-1", std::move(devices)},
            {"GET /v1/laps*", {std::move(laps)}},
            {"GET /v1/resource-filter-options/*",
             {json_reply(200, json_of(orsolt::api::ResourceFilterOptions{}))}},
            {"GET /v1/outings*", {json_reply(200, discovery_empty_page)}},
            {"GET /v1/track-definitions*", {json_reply(200, discovery_empty_page)}},
            {"GET /v1/events*", {json_reply(200, discovery_empty_page)}},
            {"DELETE /v1/connection", {TestReply{.status = 204}}},
        };
    }
    std::function<void(kui::App&)> settings(const CloudTestServer& api) {
        return [&api, folder = home.root.path() / "downloads"](kui::App& app) {
            CloudProgramSettings settings;
            settings.runtime.session = {
                .api_base_url = api.url(),
                .sign_in_base_url = api.url("auth/"),
                .client_id = "kelvanor-desktop",
                .ca_file = orsolt::api::testing::test_certificates().authority};
            settings.runtime.downloads_folder = folder;
            settings.open_url = [](const std::string&) {};
            settings.poll_wait = [](std::chrono::seconds) {};
            app.set_global(std::move(settings));
        };
    }
    // Signed in from the Settings, then the browser opened.
    static bool signed_in_with_the_browser_open(RoadProgram& program) {
        return testing::sign_in_from_settings(program, "Ann Driver") &&
               click_button(program, "Orsolt Cloud") &&
               program.settle_until([&] { return program.shows_text(cloud_panel_title); }) &&
               (program.let_time_pass(std::chrono::seconds(1)), true);  // the sheet slides in
    }

    ProgramHome home;
    HeldCloudReply held;
};

TEST_F(DiscoveryRoad, TheDevicesComeWhileASlowCollectionStillLoads) {
    using orsolt::api::testing::problem_reply;
    CloudTestServer api(
        routes({json_reply(200, discovery_devices_json("Car 7 logger")),
                problem_reply(403, R"({"type":"about:blank","title":"Forbidden","status":403,)"
                                   R"("code":"forbidden","detail":"no access to live devices",)"
                                   R"("requestId":"t"})")},
               held.reply(discovery_empty_page)),
        CloudTestServer::Mode::tls, CloudTestServer::Answering::side_by_side);
    RoadProgram program(home, settings(api));
    ASSERT_TRUE(signed_in_with_the_browser_open(program));
    // The Laps tab's first page is asked for and held back by the cloud.
    ASSERT_TRUE(click_button(program, "Laps"));
    ASSERT_TRUE(program.settle_until([&] { return held.held(); }));
    ASSERT_TRUE(click_button(program, "Live Devices"));
    EXPECT_TRUE(program.settle_until([&] { return program.shows_text("Car 7 logger"); }))
        << "the search waited behind the laps";
    program.screenshot("live_discovery_0_devices");
    held.let_go();

    // The browser's ticker searches again once 5 seconds have passed; the cloud refuses.
    program.let_time_pass(std::chrono::seconds(6));
    EXPECT_TRUE(
        program.settle_until([&] { return program.shows_text("no access to live devices"); }));
    EXPECT_TRUE(program.shows_text("Car 7 logger")) << "the devices found before stay";
}

TEST_F(DiscoveryRoad, ASearchThatFindsTheSessionExpiredSaysSoAndSignsNobodyOut) {
    using orsolt::api::testing::oauth_error_reply;
    using orsolt::api::testing::problem_reply;
    auto replies = routes(
        {json_reply(200, discovery_devices_json("Car 7 logger")),
         problem_reply(401, R"({"type":"about:blank","title":"Unauthorized","status":401,)"
                            R"("code":"unauthorized","detail":"token expired","requestId":"t"})")},
        json_reply(200, discovery_empty_page));
    // The refresh that the refused token calls for is refused too.
    replies[orsolt::api::testing::token_route] = {
        orsolt::api::testing::token_reply("access-1", "refresh-1"),
        oauth_error_reply("invalid_grant")};
    CloudTestServer api(std::move(replies), CloudTestServer::Mode::tls,
                        CloudTestServer::Answering::side_by_side);
    RoadProgram program(home, settings(api));
    ASSERT_TRUE(signed_in_with_the_browser_open(program));
    ASSERT_TRUE(click_button(program, "Live Devices"));
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Car 7 logger"); }));

    program.let_time_pass(std::chrono::seconds(6));
    EXPECT_TRUE(program.settle_until([&] { return program.shows_text(session_expired_message); }));
    program.settle();
    EXPECT_TRUE(program.shows_text("Car 7 logger")) << "the devices found before stay";
    EXPECT_TRUE(program.shows_text("Ann Driver")) << "the browser is still signed in";
}

}  // namespace
}  // namespace kelvanor::desk
