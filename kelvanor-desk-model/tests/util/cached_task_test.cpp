// The latest computation's result is the one kept: restarts, a raised token and a dropped
// entity each keep a late result out.

#include "kelvanor-desk-model/util/cached_task.hpp"

#include <gtest/gtest.h>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

// The result reaches the cached task only once the app is run, so a test can look at the loading
// state before that.
kui::Task<int> ready(kui::App& app, int value) {
    return app.background().spawn([value] { return value; });
}

TEST(CachedTask, OnlyTheLatestComputationIsStoredAndTheOldValueStaysUntilThen) {
    kui::TestApp t;
    kui::App& app = t.app();
    auto cached = CachedTask<int>::make(ready(app, 1), nullptr, app);
    int updates = 0;
    auto counting = app.subscribe<CachedTaskUpdated>(
        cached, [&](const auto&, const CachedTaskUpdated&, kui::App&) { ++updates; });
    EXPECT_TRUE(cached.read(app).loading);
    t.run_until_parked();
    EXPECT_EQ(cached.read(app).value, std::optional<int>(1));
    EXPECT_FALSE(cached.read(app).loading);

    app.update(cached, [&](CachedTask<int>& c, kui::Context<CachedTask<int>>& cx) {
        // The second restart replaces the first before either result is delivered, so 2 is never
        // stored.
        c.restart(ready(app, 2), cx);
        c.restart(ready(app, 3), cx);
    });
    EXPECT_EQ(cached.read(app).value, std::optional<int>(1)) << "readable while loading";
    EXPECT_TRUE(cached.read(app).loading);
    t.run_until_parked();
    EXPECT_EQ(cached.read(app).value, std::optional<int>(3));
    // One update for 1 and one for 3; the replaced computation announces nothing.
    EXPECT_EQ(updates, 2);
    // Taking the value moves it out, so the read that follows finds none.
    EXPECT_EQ(app.update(cached, [](CachedTask<int>& c, auto&) { return c.take_value(); }),
              std::optional<int>(3));
    EXPECT_EQ(cached.read(app).value, std::nullopt);
}

TEST(CachedTask, AResultAfterTheTokenWasRaisedIsDroppedAndLoadingStays) {
    kui::TestApp t;
    kui::App& app = t.app();
    auto token = std::make_shared<std::atomic<bool>>(false);
    auto cached = CachedTask<int>::make(ready(app, 7), token, app);
    // Raised after the computation is handed over but before the app runs, so the result arrives
    // to find the token set. Code that waits for loading to end can't count on a cancelled
    // computation to end it.
    token->store(true);
    t.run_until_parked();
    EXPECT_EQ(cached.read(app).value, std::nullopt);
    EXPECT_TRUE(cached.read(app).loading);
}

}  // namespace
}  // namespace kelvanor::desk
