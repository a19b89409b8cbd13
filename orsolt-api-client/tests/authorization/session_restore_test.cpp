#include "orsolt-api-client/session_restore.hpp"

#include <gtest/gtest.h>

#include "support/cloud_test_server.hpp"
#include "support/sign_in_fixtures.hpp"

namespace orsolt::api {
namespace {

using testing::json_reply;
using testing::TestReply;

TEST(SessionRestore, RetriesAnErrorReplyTwiceAndStopsAtAnExpiredGrant) {
    const TestReply busy = json_reply(503, R"({"error":"temporarily_unavailable"})");
    struct Case {
        const char* name;
        std::vector<TestReply> replies;
        bool restored;
        bool session_expired;
        std::vector<long> waits;
        std::string text;  // of the last error
    };
    const Case cases[] = {
        {"at once", {testing::token_reply("at", "rt")}, true, false, {}, ""},
        {"after two busy replies",
         {busy, busy, testing::token_reply("at", "rt")},
         true,
         false,
         {200, 400},
         ""},
        {"busy three times",
         {busy},
         false,
         false,
         {200, 400},
         "authorization server returned temporarily_unavailable: "},
        {"expired grant",
         {busy, json_reply(400, R"({"error":"invalid_grant"})")},
         false,
         true,
         {200},
         "authorization server returned invalid_grant: "},
        {"unreadable reply",
         {json_reply(502, "<html>")},
         false,
         false,
         {},
         "authorization request failed: error decoding response body"},
    };
    for (const Case& c : cases) {
        testing::CloudTestServer server({{testing::token_route, c.replies}});
        std::vector<long> waits;
        auto tokens = restore_session_tokens(
            testing::sign_in_client(server), "rt-0",
            [&waits](std::chrono::milliseconds wait) { waits.push_back(wait.count()); });
        EXPECT_EQ(tokens.has_value(), c.restored) << c.name;
        EXPECT_EQ(waits, c.waits) << c.name;
        EXPECT_EQ(server.requests().size(), c.waits.size() + 1) << c.name;
        if (!tokens) {
            EXPECT_EQ(tokens.error().session_expired, c.session_expired) << c.name;
            EXPECT_TRUE(tokens.error().last.text().starts_with(c.text))
                << c.name << ": " << tokens.error().last.text();
        }
    }
}

}  // namespace
}  // namespace orsolt::api
