#include "kelvanor-application/features/cloud_authorization_slot.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;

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
    EXPECT_TRUE(request->token.cancel_state());
    EXPECT_FALSE(f.slot.usable().usable);
    EXPECT_EQ(f.slot.usable().generation, 4u);
    f.slot.publish(3, "late");  // an outdated publication changes nothing
    auto refused = f.slot.authorize(Json::object());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::unavailable);
    EXPECT_EQ(refused.error().message.find("late"), std::string::npos);
    f.slot.publish(4, "four");
    EXPECT_TRUE(f.slot.usable().usable);
}

}  // namespace
}  // namespace kelvanor::application
