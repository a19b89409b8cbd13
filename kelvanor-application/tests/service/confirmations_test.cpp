// A pending confirmation keeps its whole request for 120 s; at most 32 wait at once, and a
// request too large to keep is refused before anything is stored.

#include "kelvanor-application/service/confirmations.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;

Request delete_request(std::size_t padding = 0) {
    Request request;
    request.method = "feature.execute";
    request.arguments = Json{{"feature", "scripts"},
                             {"operation", "delete"},
                             {"arguments", {{"name", std::string(padding, 'x')}}}};
    request.client = Uuid::random_v4();
    request.id = Uuid::random_v4();
    return request;
}

TEST(PendingConfirmations, AThirtyThirdIsRefusedUntilTheExpiredAreDropped) {
    PendingConfirmations pending;
    const auto asked_at = std::chrono::steady_clock::now();
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(pending.create(delete_request(), "Delete it?", asked_at).has_value());
    }
    auto refused = pending.create(delete_request(), "Delete it?", asked_at + 119s);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::busy);
    EXPECT_EQ(refused.error().message, "Too many pending confirmations.");
    EXPECT_EQ(refused.error().retry_after_ms, 250u);

    // At 120 s every earlier one has expired and makes room.
    const Request request = delete_request();
    auto kept = pending.create(request, "Delete it?", asked_at + 120s);
    ASSERT_TRUE(kept.has_value());
    auto taken = pending.take(request.client, *kept);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->request.id, request.id);
    EXPECT_EQ(taken->expires_at, asked_at + 120s + confirmation_lifetime);
}

TEST(PendingConfirmations, ARequestTooLargeToKeepIsRefusedAndNotStored) {
    PendingConfirmations pending;
    auto refused = pending.create(delete_request(confirmation_request_limit), "Delete it?");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(refused.error().message,
              "Result exceeds the response limit; paginate or narrow the request.");
    // Nothing was stored: 32 ordinary ones still fit.
    for (int i = 0; i < 32; ++i) {
        EXPECT_TRUE(pending.create(delete_request(), "Delete it?").has_value());
    }
    EXPECT_EQ(pending.create(delete_request(), "Delete it?").error().code, ErrorCode::busy);
}

}  // namespace
}  // namespace kelvanor::application
