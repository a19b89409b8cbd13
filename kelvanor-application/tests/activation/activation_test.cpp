#include "kelvanor-application/activation/activation.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "support/run_task.hpp"

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;

TEST(ActivationTest, ActivatedLatchWakesWaitersWithFalse) {
    asio::io_context io;
    auto parts = Activation::create();
    asio::co_spawn(io, parts.watcher.run(), asio::detached);
    EXPECT_EQ(parts.owner.activate(), activation_pending);
    {
        Activation dropped = std::move(parts.owner);  // activated stays activated
    }
    EXPECT_FALSE(testing::run_task(io, parts.waiter.wait()));
    ActivationWaiter later = parts.waiter;
    EXPECT_FALSE(testing::run_task(io, later.wait()));
}

TEST(ActivationTest, DroppedOwnerAbandonsWithinOneWatchPeriod) {
    asio::io_context io;
    auto parts = Activation::create();
    asio::co_spawn(io, parts.watcher.run(), asio::detached);
    const auto start = std::chrono::steady_clock::now();
    { Activation dropped = std::move(parts.owner); }
    EXPECT_TRUE(testing::run_task(io, parts.waiter.wait()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
}

TEST(ActivationTest, SecondActivateReportsTheFinalState) {
    auto parts = Activation::create();
    EXPECT_EQ(parts.owner.activate(), activation_pending);
    EXPECT_EQ(parts.owner.activate(), activation_activated);
}

TEST(ActivationTest, UiTimerWatcherEndsOnceTheLatchMoves) {
    auto parts = Activation::create();
    EXPECT_TRUE(parts.watcher.tick());
    parts.owner.activate();
    EXPECT_FALSE(parts.watcher.tick());
    EXPECT_FALSE(parts.watcher.tick());
}

}  // namespace
}  // namespace kelvanor::application
