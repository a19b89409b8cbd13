/*
 * Tests when a cloud access token may be handed to a job and when that right ends. Tokens are
 * published for a numbered generation, and authorize returns a request whose job token watches the
 * same shared counter, so moving the counter retires both the stored token and the jobs already
 * started with it. The session tests go through the same steps by way of a sign-in that publishes,
 * refreshes and ends.
 */
#include "kelvanor-application/features/cloud_authorization_slot.hpp"
#include "kelvanor-application/features/cloud_session.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;

// The slot is built from generation, and members are initialized in the order of declaration, so
// generation must stay first.
struct SlotFixture {
    std::shared_ptr<JobToken::Generation> generation = std::make_shared<JobToken::Generation>();
    CloudAuthorizationSlot slot{"https://cloud.example", generation};
};

TEST(CloudAuthorizationSlot, ATokenIsUsedOnlyWhileItHasTenSecondsLeftInItsGeneration) {
    struct Case {
        const char* name;
        std::chrono::seconds expires_in;
        bool usable;
    };
    // The cases lie a second either side of ten because the clock moves on between publishing and
    // asking.
    const Case cases[] = {
        {"plenty of time", 60s, true},
        {"eleven seconds", 11s, true},
        {"nine seconds", 9s, false},
        {"expired", -1s, false},
    };
    for (const Case& c : cases) {
        SlotFixture f;
        f.slot.publish(0, "secret", CloudClock::now() + c.expires_in);
        EXPECT_EQ(f.slot.usable().usable, c.usable) << c.name;
        EXPECT_EQ(f.slot.authorize(Json::object()).has_value(), c.usable) << c.name;
    }
    SlotFixture f;
    f.slot.publish(0, "secret");  // lasts 300 s
    auto request = f.slot.authorize(Json{{"page", 1}});
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->endpoint, "https://cloud.example");
    EXPECT_EQ(request->access_token, "secret");
    EXPECT_EQ(request->request, (Json{{"page", 1}}));
}

TEST(CloudAuthorizationSlot, AMovedGenerationRetiresTokensAndTheirJobs) {
    SlotFixture f;
    f.generation->current = 3;
    f.slot.publish(3, "three");
    auto request = f.slot.authorize(Json::object());
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->authorization_generation, 3u);
    EXPECT_FALSE(request->token.cancel_state());

    f.generation->current = 4;
    // Nothing was called on the slot in between: a request already handed out sees the shared
    // counter move from 3 to 4 by itself.
    EXPECT_TRUE(request->token.cancel_state());
    EXPECT_FALSE(f.slot.usable().usable);
    EXPECT_EQ(f.slot.usable().generation, 4u);
    f.slot.publish(3, "late");  // an outdated publication changes nothing
    auto refused = f.slot.authorize(Json::object());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::unavailable);
    // The refusal's message must not repeat the text of a token.
    EXPECT_EQ(refused.error().message.find("late"), std::string::npos);
    f.slot.publish(4, "four");
    EXPECT_TRUE(f.slot.usable().usable);
}

// The window's sign-in publishes its tokens through the session; its end retires them, and
// what an ended sign-in still sends or ends afterwards changes nothing for the next one.
TEST(CloudSession, ASignInsTokensServeUntilItEndsAndNeverAfter) {
    CloudSession session("https://cloud.example/");
    const std::uint64_t first = session.generation();
    session.publish(first, "first", CloudClock::now() + 60s);
    auto request = session.authorization_source()->authorize(Json::object());
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->endpoint, "https://cloud.example/");
    EXPECT_EQ(request->access_token, "first");
    session.publish(first, "refreshed", CloudClock::now() + 60s);
    EXPECT_EQ(session.authorization_source()->authorize(Json::object())->access_token, "refreshed");
    EXPECT_FALSE(request->token.cancel_state()) << "a refresh keeps the sign-in's jobs";

    session.end(first);
    EXPECT_TRUE(request->token.cancel_state()) << "a job of the ended sign-in";
    EXPECT_FALSE(session.authorization_source()->usable().usable);
    // This token has 60 s left, so only its outdated generation can be the reason it is refused.
    session.publish(first, "late", CloudClock::now() + 60s);
    EXPECT_FALSE(session.authorization_source()->authorize(Json::object()).has_value());

    const std::uint64_t second = session.generation();
    EXPECT_NE(second, first);
    session.publish(second, "second", std::nullopt);
    // Ending an old generation must not advance the counter, or a late end from the first sign-in
    // would sign out the second.
    session.end(first);  // a second end of the old sign-in
    EXPECT_EQ(session.generation(), second);
    auto next = session.authorization_source()->authorize(Json::object());
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->access_token, "second");
    EXPECT_EQ(next->authorization_generation, second);
}

}  // namespace
}  // namespace kelvanor::application
