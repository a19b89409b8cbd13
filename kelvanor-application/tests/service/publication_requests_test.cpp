/*
 * Exercises schedule_publication with a queue that the test drains itself through try_pop.
 * Requests travel through the bounded queue, while the shared state counts generations and
 * refusals, so the tests can compare the two. They cover what a request carries, what remains when
 * the queue will not take it, and numbering under four threads.
 */
#include "kelvanor-application/service/publication_requests.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace kelvanor::application {
namespace {

// The sixteen key bytes all differ, so a shortened or reordered key would fail the comparison with
// the request's key.
PublicationHandle handle_with_room(std::size_t capacity) {
    return PublicationHandle{.state = std::make_shared<PublicationRequestState>(),
                             .queue = std::make_shared<PublicationQueue>(capacity),
                             .key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
}

TEST(PublicationRequestsTest, RequestsCarryConsecutiveGenerationsTheKeyAndTheContext) {
    const auto handle = handle_with_room(4);
    schedule_publication(handle, Json{{"why", "load"}}, [] { return Json("first"); });
    schedule_publication(handle, Json(), [] { return Json("second"); });
    auto first = handle.queue->try_pop();
    auto second = handle.queue->try_pop();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->generation, 1u);
    EXPECT_EQ(second->generation, 2u);
    EXPECT_EQ(first->key, handle.key);
    EXPECT_EQ(first->state, handle.state);
    EXPECT_EQ(first->context, (Json{{"why", "load"}}));
    EXPECT_TRUE(second->context.is_null());
    EXPECT_EQ(first->build(), Json("first"));  // built only when the publisher runs it
    EXPECT_EQ(handle.state->refused.load(), 0);
}

TEST(PublicationRequestsTest, AFullOrClosedQueueDropsTheRequestButKeepsItsGeneration) {
    const auto handle = handle_with_room(1);
    schedule_publication(handle, Json(), [] { return Json(); });
    schedule_publication(handle, Json(), [] { return Json(); });
    // The generation counts requests made, not requests queued: two calls with room for one leave
    // generation 2, one refusal and one request to pop.
    EXPECT_EQ(handle.state->generation.load(), 2u);
    EXPECT_EQ(handle.state->refused.load(), 1);
    ASSERT_TRUE(handle.queue->try_pop());
    EXPECT_FALSE(handle.queue->try_pop());

    const auto closed = handle_with_room(4);
    closed.queue->close();
    schedule_publication(closed, Json(), [] { return Json(); });
    EXPECT_EQ(closed.state->generation.load(), 1u);
    EXPECT_EQ(closed.state->refused.load(), 1);
}

TEST(PublicationRequestsTest, ConcurrentRequestsGetDistinctGenerations) {
    // Room for all 4 x 1,000 requests, so none is refused and the final count can be exact.
    const auto handle = handle_with_room(4'000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1'000; ++i) {
                schedule_publication(handle, Json(), [] { return Json(); });
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Generations start at 1, so slot 0 stays false and 4,001 slots are needed to index up to
    // 4,000.
    std::vector<bool> seen(4'001, false);
    while (auto request = handle.queue->try_pop()) {
        // This must stop the test before the indexing below, which has no range check.
        ASSERT_LE(request->generation, 4'000u);
        EXPECT_FALSE(seen[request->generation]);
        seen[request->generation] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 4'000);
}

}  // namespace
}  // namespace kelvanor::application
