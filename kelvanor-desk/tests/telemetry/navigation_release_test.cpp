// A finished navigation lets go of what it held one piece per call.

#include <gtest/gtest.h>

#include "kelvanor-desk/telemetry/navigation_release.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

// Follows a committed navigation through its release, where a pending handle is kept until its
// finished check answers true.
TEST(NavigationRelease, ACommittedNavigationWaitsForItsEntitiesToFinish) {
    kui::TestApp app;
    bool first_finished = false;
    auto first = std::make_shared<int>(1);
    auto payload = std::make_shared<int>(2);
    // Weak pointers watch the objects without keeping them alive. Both owners are moved into the
    // preparation below, otherwise the expiry checks could not succeed.
    std::weak_ptr<int> first_seen = first, payload_seen = payload;
    NavigationPreparation preparation;
    preparation.state = NavigationState::committed;
    // The check captures the flag by reference, so setting it later lets the next call release the
    // handle.
    preparation.first_pending = PendingHandle{
        .handle = std::move(first), .finished = [&](kui::App&) { return first_finished; }};
    preparation.second_pending = PendingHandle{.handle = std::make_shared<int>(3),
                                               .finished = [](kui::App&) { return true; }};
    preparation.third = std::make_shared<int>(4);
    preparation.payload = std::move(payload);

    release_navigation_preparation_step(preparation, app);
    EXPECT_TRUE(preparation.first_pending) << "its entity has not finished";
    EXPECT_FALSE(first_seen.expired());
    first_finished = true;
    release_navigation_preparation_step(preparation, app);
    EXPECT_FALSE(preparation.first_pending);
    EXPECT_TRUE(first_seen.expired());
    release_navigation_preparation_step(preparation, app);
    EXPECT_FALSE(preparation.second_pending);
    EXPECT_TRUE(preparation.third);
    // The last call clears the third handle and the payload together, but the payload lives on
    // until the app has run its tasks.
    release_navigation_preparation_step(preparation, app);
    EXPECT_FALSE(preparation.third);
    EXPECT_FALSE(preparation.payload);
    EXPECT_FALSE(payload_seen.expired()) << "the payload is dropped on a task of its own";
    app.run_until_parked();
    EXPECT_TRUE(payload_seen.expired());
}

// The state is left at its default, working, so this takes the path of a navigation that was not
// committed.
TEST(NavigationRelease, AnEndedNavigationReleasesOneHandlePerCall) {
    kui::TestApp app;
    auto working = std::make_shared<int>(0);
    std::weak_ptr<int> working_seen = working;
    NavigationPreparation preparation;
    preparation.held = {std::make_shared<int>(1), std::make_shared<int>(2),
                        std::make_shared<int>(3)};
    preparation.extra = std::make_shared<int>(4);
    preparation.working_state = std::move(working);
    // Three held handles shrink to 2, 1 and 0, and the extra one must outlast them all.
    for (std::size_t left : {2u, 1u, 0u}) {
        release_navigation_preparation_step(preparation, app);
        EXPECT_EQ(preparation.held.size(), left);
        EXPECT_TRUE(preparation.extra);
    }
    release_navigation_preparation_step(preparation, app);
    EXPECT_FALSE(preparation.extra);
    EXPECT_EQ(preparation.state, NavigationState::working);
    // The state turns to released while the working state is still alive; running the app's tasks
    // is what frees it.
    release_navigation_preparation_step(preparation, app);
    EXPECT_EQ(preparation.state, NavigationState::released);
    EXPECT_FALSE(working_seen.expired());
    app.run_until_parked();
    EXPECT_TRUE(working_seen.expired());
}

}  // namespace
}  // namespace kelvanor::desk
