/*
 * Exercises an activation latch through its three parts: an owner that activates or is dropped, a
 * watcher whose tick notices either outcome and closes the signal, and waiters that are woken by
 * the close. The owner's action alone leaves the signal open, so the tests tick the watcher by
 * hand or from a thread. An answer of false means the latch was activated, and true that it was
 * abandoned.
 */
#include "kelvanor-application/activation/activation.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kelvanor::application {
namespace {

// Counts the wakes one waiter is given.
struct WakeCount {
    // The counter is shared, so copies of this struct and the closures from wake() add to one
    // total. It is atomic because a wake can run on the watcher's thread.
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    std::function<void()> wake() const {
        return [count = count] { count->fetch_add(1); };
    }
    int seen() const { return count->load(); }
};

TEST(ActivationTest, ActivatedLatchWakesEveryWaiterAtTheWatchersTick) {
    auto parts = Activation::create();
    ActivationWaiter copy = parts.waiter;
    WakeCount first;
    WakeCount second;
    parts.waiter.when_closed(first.wake());
    copy.when_closed(second.wake());

    EXPECT_TRUE(parts.watcher.tick());
    EXPECT_EQ(parts.owner.activate(), activation_pending);
    EXPECT_FALSE(parts.waiter.closed());  // the watcher alone closes the signal
    EXPECT_EQ(first.seen(), 0);
    EXPECT_FALSE(parts.watcher.tick());
    EXPECT_EQ(first.seen(), 1);
    EXPECT_EQ(second.seen(), 1);
    {
        Activation dropped = std::move(parts.owner);  // activated stays activated
    }
    EXPECT_FALSE(parts.waiter.answer());
    // A waiter after the close is woken at once, with the same answer.
    WakeCount late;
    ActivationWaiter later = parts.waiter;
    later.when_closed(late.wake());
    EXPECT_EQ(late.seen(), 1);
    EXPECT_FALSE(later.answer());
    EXPECT_EQ(first.seen(), 1);  // each wake runs once
}

TEST(ActivationTest, DroppedOwnerAbandonsAndAWatcherOnAnotherThreadWakes) {
    auto parts = Activation::create();
    WakeCount woken;
    parts.waiter.when_closed(woken.wake());
    std::thread watching([watcher = std::move(parts.watcher)]() mutable {
        while (watcher.tick())
            std::this_thread::sleep_for(activation_watch_period);
    });
    { Activation dropped = std::move(parts.owner); }
    // The thread ends after tick has returned false, so once it is joined the count and the answer
    // below are settled.
    watching.join();
    EXPECT_EQ(woken.seen(), 1);
    EXPECT_TRUE(parts.waiter.closed());
    EXPECT_TRUE(parts.waiter.answer());
}

TEST(ActivationTest, SecondActivateReportsTheFinalState) {
    auto parts = Activation::create();
    EXPECT_EQ(parts.owner.activate(), activation_pending);
    // activate returns the state it found, so the first call says pending and the repeat says
    // activated.
    EXPECT_EQ(parts.owner.activate(), activation_activated);
}

TEST(ActivationTest, ALatchReplacedByAnotherIsAbandoned) {
    auto first = Activation::create();
    auto second = Activation::create();
    // Move assignment gives up the latch first.owner held, which its watcher then sees as
    // abandoned, while first.owner now controls the second latch.
    first.owner = std::move(second.owner);
    EXPECT_FALSE(first.watcher.tick());
    EXPECT_TRUE(first.waiter.answer());
    EXPECT_TRUE(second.watcher.tick());  // the latch moved in is still pending
    EXPECT_EQ(first.owner.activate(), activation_pending);
    EXPECT_FALSE(second.watcher.tick());
    EXPECT_FALSE(second.waiter.answer());
}

}  // namespace
}  // namespace kelvanor::application
