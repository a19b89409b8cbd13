#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "orsolt-api-client/device_sign_in_poll.hpp"
#include "support/cloud_test_server.hpp"
#include "support/sign_in_fixtures.hpp"

namespace orsolt::api {
namespace {

using std::chrono::seconds;
using testing::CloudTestServer;
using testing::oauth_error_reply;
using testing::TestReply;
using testing::token_route;

// A clock that moves only when the poll waits, and the waits it was asked for.
struct PollClock {
    std::chrono::steady_clock::time_point time{};
    std::vector<long> waits{};
    int cancel_at_wait = -1;  // sets the flag during that wait (0 the first)

    SignInPolling polling() {
        SignInPolling polling;
        polling.now = [this] { return time; };
        polling.wait = [this, flag = polling.cancel](seconds wait) {
            if (static_cast<int>(waits.size()) == cancel_at_wait) {
                cancel_flag_set(flag);
            }
            waits.push_back(static_cast<long>(wait.count()));
            time += wait;
        };
        return polling;
    }
};

DeviceAuthorization authorization(std::optional<std::uint64_t> interval,
                                  std::uint64_t expires_in = 600) {
    return {.device_code = "dc",
            .user_code = "WDJB-MJHT",
            .verification_uri = "https://example.com/device",
            .expires_in = expires_in,
            .interval = interval};
}

TEST(DeviceSignInPoll, WaitsThePollIntervalAndSlowsDownWhenAsked) {
    CloudTestServer server(
        {{token_route,
          {oauth_error_reply("authorization_pending"), oauth_error_reply("slow_down"),
           oauth_error_reply("authorization_pending"), testing::token_reply("at", "rt")}}});
    PollClock clock;
    auto tokens =
        poll_device_sign_in(testing::sign_in_client(server), authorization(5), clock.polling());
    ASSERT_TRUE(tokens.has_value()) << tokens.error().text();
    EXPECT_EQ(tokens->refresh_token, "rt");
    EXPECT_EQ(clock.waits, (std::vector<long>{5, 5, 10, 10}));
    EXPECT_EQ(server.requests().size(), 4u);
}

// Holds the token endpoint's answer until the test lets it go.
struct HeldAnswer {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;

    void wait() {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

// A token request that hangs does not hold the sign-in: once an interval passes with the flag
// set, or with the codes' lifetime run out, the poll ends and the request is abandoned.
TEST(DeviceSignInPoll, AHungTokenRequestEndsAtTheIntervalAfterACancelOrTheDeadline) {
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "lifetime run out");
        PollClock clock;
        SignInPolling polling = clock.polling();
        if (!cancel) {
            // The real clock, and no wait: the lifetime of 1 s runs out while the request hangs.
            polling.now = std::chrono::steady_clock::now;
            polling.wait = [](seconds) {};
        }
        HeldAnswer held;
        CloudTestServer server(
            {{token_route, {TestReply{.respond = [&](const testing::RecordedRequest&) {
                  if (cancel) {
                      cancel_flag_set(polling.cancel);
                  }
                  held.wait();
                  // Approved, but only after the poll should have ended.
                  return testing::token_reply("at", "rt");
              }}}}});
        auto tokens = poll_device_sign_in(testing::sign_in_client(server),
                                          authorization(1, cancel ? 600 : 1), polling);
        held.release();
        ASSERT_FALSE(tokens.has_value());
        EXPECT_EQ(tokens.error().kind, cancel ? DeviceAuthorizationError::Kind::cancelled
                                              : DeviceAuthorizationError::Kind::expired);
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

// An answer that comes after an interval, with the flag clear and the lifetime lasting, is still
// the request's: the poll waits for it rather than send another.
TEST(DeviceSignInPoll, ASlowAnswerIsWaitedForWhileNothingEndsThePoll) {
    PollClock clock;
    TestReply slow = testing::token_reply("at", "rt");
    slow.delay = std::chrono::milliseconds(1500);
    CloudTestServer server({{token_route, {slow}}});
    auto tokens =
        poll_device_sign_in(testing::sign_in_client(server), authorization(1), clock.polling());
    ASSERT_TRUE(tokens.has_value()) << tokens.error().text();
    EXPECT_EQ(tokens->refresh_token, "rt");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(DeviceSignInPoll, TheFirstIntervalIsFiveSecondsWhenAbsentAndOneForZero) {
    EXPECT_EQ(first_poll_interval(authorization(std::nullopt)), seconds(5));
    EXPECT_EQ(first_poll_interval(authorization(0)), seconds(1));
    EXPECT_EQ(first_poll_interval(authorization(7)), seconds(7));
}

TEST(DeviceSignInPoll, EndsAsTheServiceOrTheClockSays) {
    struct Case {
        const char* name;
        std::vector<TestReply> replies;
        DeviceAuthorization authorization;
        int cancel_at_wait;
        std::string text;
        std::size_t requests;
    };
    const Case cases[] = {
        {"denied",
         {oauth_error_reply("access_denied")},
         authorization(5),
         -1,
         "authorization was denied",
         1},
        {"expired code",
         {oauth_error_reply("expired_token")},
         authorization(5),
         -1,
         "authorization expired",
         1},
        {"lifetime run out",
         {oauth_error_reply("authorization_pending")},
         authorization(5, 12),
         -1,
         "authorization expired",
         3},
        {"no lifetime",
         {oauth_error_reply("authorization_pending")},
         authorization(5, 0),
         -1,
         "authorization expired",
         0},
        {"another code",
         {testing::json_reply(400, R"({"error":"invalid_client"})")},
         authorization(5),
         -1,
         "authorization server returned invalid_client: ",
         1},
        // A stop during a wait still sends the request that wait was for.
        {"stopped by the user",
         {oauth_error_reply("authorization_pending")},
         authorization(5),
         1,
         "authorization was cancelled",
         2},
        {"stopped during an endless wait",
         {oauth_error_reply("authorization_pending")},
         authorization(~std::uint64_t{0}, ~std::uint64_t{0}),
         0,
         "authorization was cancelled",
         1},
        {"unreadable reply",
         {testing::json_reply(502, "<html>")},
         authorization(5),
         -1,
         "authorization request failed: error decoding response body for url (",
         1},
    };
    for (const Case& c : cases) {
        CloudTestServer server({{token_route, c.replies}});
        PollClock clock{.cancel_at_wait = c.cancel_at_wait};
        auto tokens =
            poll_device_sign_in(testing::sign_in_client(server), c.authorization, clock.polling());
        ASSERT_FALSE(tokens.has_value()) << c.name;
        EXPECT_TRUE(tokens.error().text().starts_with(c.text))
            << c.name << ": " << tokens.error().text();
        EXPECT_EQ(server.requests().size(), c.requests) << c.name;
    }
}

// The lifetime is read before each wait, and every wait is a whole interval: the codes' last
// request is sent after their lifetime has run out, and the poll ends with its answer.
TEST(DeviceSignInPoll, EveryWaitIsAWholeIntervalUpToTheLastRequest) {
    CloudTestServer server({{token_route, {oauth_error_reply("authorization_pending")}}});
    PollClock clock;
    auto tokens =
        poll_device_sign_in(testing::sign_in_client(server), authorization(5, 12), clock.polling());
    ASSERT_FALSE(tokens.has_value());
    EXPECT_EQ(clock.waits, (std::vector<long>{5, 5, 5}));
    EXPECT_EQ(server.requests().size(), 3u);
}

// The user approved as the sign-in was being stopped: the request of that wait brings the tokens.
TEST(DeviceSignInPoll, AnApprovalAnsweringTheRequestAfterAStopSignsIn) {
    CloudTestServer server({{token_route, {testing::token_reply("at", "rt")}}});
    PollClock clock{.cancel_at_wait = 0};
    auto tokens =
        poll_device_sign_in(testing::sign_in_client(server), authorization(5), clock.polling());
    ASSERT_TRUE(tokens.has_value()) << tokens.error().text();
    EXPECT_EQ(tokens->refresh_token, "rt");
}

}  // namespace
}  // namespace orsolt::api
