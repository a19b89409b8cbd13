// Capture jobs run on their own named thread; the slot keeps the first executor it was given;
// a delay waits on that thread and always completes, also when the thread ends first.

#include "kelvanor-desk/bridge/capture_executor.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <chrono>

namespace kelvanor::desk {
namespace {

asio::awaitable<void> hand_over(std::promise<int>* to, int value) {
    to->set_value(value);
    co_return;
}

// Holds the capture thread until the gate opens.
asio::awaitable<void> hold_until(std::shared_future<void> opened) {
    opened.wait();
    co_return;
}

TEST(CaptureExecutor, JobsRunOnTheCaptureThreadAndHandBackTheirResult) {
    auto executor = CaptureExecutor::start();
    ASSERT_TRUE(executor);
    auto name = executor->spawn_with_result([] {
        std::array<char, 32> buffer{};
        pthread_getname_np(pthread_self(), buffer.data(), buffer.size());
        return std::string(buffer.data());
    });
    ASSERT_EQ(name.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The system keeps the first 15 bytes of a thread's name.
    EXPECT_EQ(name.get(), std::string(capture_thread_name).substr(0, 15));
    std::promise<int> ran;
    executor->spawn(hand_over(&ran, 7));
    EXPECT_EQ(ran.get_future().get(), 7);
}

// A zero delay completes once the capture thread has run what was queued before it; a longer one
// completes once it has passed there.
TEST(CaptureExecutor, ADelayCompletesOnTheCaptureThreadAfterWhatWasQueuedBeforeIt) {
    auto executor = CaptureExecutor::start();
    ASSERT_TRUE(executor);
    std::promise<void> gate;
    executor->spawn(hold_until(gate.get_future().share()));
    const CaptureTimer yielded = executor->timer(std::chrono::nanoseconds::zero());
    EXPECT_FALSE(yielded.ready()) << "the job before it still holds the thread";
    gate.set_value();
    EXPECT_TRUE(yielded.wait_for(std::chrono::seconds(10)));
    EXPECT_TRUE(executor->timer(std::chrono::milliseconds(1)).wait_for(std::chrono::seconds(10)));
}

// A waiter gone before its delay ends leaves the thread working; a runtime that ends before the
// delay does completes the waiter.
TEST(CaptureExecutor, ADelayEndsWithoutFailingWhenItsWaiterOrItsRuntimeGoesFirst) {
    auto executor = CaptureExecutor::start();
    ASSERT_TRUE(executor);
    (void)executor->timer(std::chrono::milliseconds(1));  // dropped at once
    (void)executor->timer(std::chrono::nanoseconds::zero());
    EXPECT_TRUE(executor->timer(std::chrono::milliseconds(5)).wait_for(std::chrono::seconds(10)));
    auto still = executor->spawn_with_result([] { return 3; });
    ASSERT_EQ(still.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(still.get(), 3);

    const CaptureTimer pending = executor->timer(std::chrono::hours(1));
    EXPECT_FALSE(pending.ready());
    executor.reset();
    EXPECT_TRUE(pending.ready());
}

TEST(CaptureExecutor, TheSlotKeepsTheFirstExecutor) {
    CaptureExecutorSlot slot;
    EXPECT_EQ(slot.get(), nullptr);
    install_capture_executor(slot);
    const auto first = slot.get();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(slot.set(CaptureExecutor::start()));
    EXPECT_EQ(slot.get(), first);
}

}  // namespace
}  // namespace kelvanor::desk
