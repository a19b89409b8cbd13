// The program's HTTP client for the views, installed as at start-up and asked through the UI
// framework, against a loopback server: one client follows a redirect, the other answers with
// it; both name the product; only web addresses are fetched.

#include "kelvanor-desk/lap_details/ui_http_clients.hpp"

#include <gtest/gtest.h>

#include "support/cloud_test_server.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using orsolt::api::testing::CloudTestServer;
using orsolt::api::testing::TestReply;

TEST(UiHttpClients, OneClientFollowsARedirectAndTheOtherAnswersWithIt) {
    CloudTestServer server(
        {{"GET /moved",
          {TestReply{.status = 302, .headers = {{"location", "/landed"}}, .body = "moved"}}},
         {"GET /landed", {TestReply{.status = 200, .body = "here"}}}},
        CloudTestServer::Mode::http);
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    EXPECT_FALSE(kui::ui_http_client(app).installed());
    const auto missing = kui::ui_http_client(app).get(server.url("landed"), true);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), kui::missing_http_client_message);

    install_http_client(app);
    const kui::UiHttpClient client = kui::ui_http_client(app);
    ASSERT_TRUE(client.installed());
    const auto followed = client.get(server.url("moved"), true);
    ASSERT_TRUE(followed.has_value()) << followed.error();
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "here");
    const auto direct = client.get(server.url("moved"), false);
    ASSERT_TRUE(direct.has_value()) << direct.error();
    EXPECT_EQ(direct->status, 302);
    EXPECT_EQ(direct->body, "moved");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/moved");
    EXPECT_EQ(requests[1].target, "/landed");
    EXPECT_EQ(requests[2].target, "/moved");
    for (const auto& request : requests)
        EXPECT_EQ(request.headers.at("user-agent"), "Kelvanor") << request.target;

    for (const bool follow : {true, false}) {
        const auto other = client.get("file:///etc/hostname", follow);
        EXPECT_FALSE(other.has_value()) << "only http and https";
    }
}

// A caller's own bounds end a request early: a body past its byte limit is not read on, and a
// request it gives up ends without waiting for the server.
TEST(UiHttpClients, ARequestEndsAtTheCallersBounds) {
    CloudTestServer server(
        {{"GET /large", {TestReply{.status = 200, .body = std::string(4096, 'x')}}},
         {"GET /slow",
          {TestReply{.status = 200, .body = "late", .delay = std::chrono::seconds(5)}}}},
        CloudTestServer::Mode::http);
    kui::TestApp test_app;
    install_http_client(test_app.app());
    const kui::UiHttpClient client = kui::ui_http_client(test_app.app());
    const auto large = client.get(server.url("large"), false, {.abandon = {}, .byte_limit = 1024});
    ASSERT_FALSE(large.has_value());
    EXPECT_EQ(large.error(), "the answer is larger than 1024 bytes");

    const auto started = std::chrono::steady_clock::now();
    const auto given_up = client.get(
        server.url("slow"), true,
        {.abandon =
             [&] { return std::chrono::steady_clock::now() - started > std::chrono::seconds(1); },
         .byte_limit = std::nullopt});
    ASSERT_FALSE(given_up.has_value());
    EXPECT_EQ(given_up.error(), "the request was given up");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

}  // namespace
}  // namespace kelvanor::desk
