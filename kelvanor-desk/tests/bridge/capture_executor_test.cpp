// Capture jobs run on their own named thread; the slot keeps the first executor it was given.

#include "kelvanor-desk/bridge/capture_executor.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <chrono>

namespace kelvanor::desk {
namespace {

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
    executor->spawn([&ran] { ran.set_value(7); });
    EXPECT_EQ(ran.get_future().get(), 7);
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

// A zero delay lets the jobs queued before it run first; a delay completes once it passed, and
// a runtime that stops first still wakes its waiters.
TEST(CaptureExecutor, TimersCompleteTheirWaitersEvenWhenTheRuntimeStops) {
    using namespace std::chrono_literals;
    auto executor = CaptureExecutor::start();
    ASSERT_TRUE(executor);
    std::promise<void> release;
    executor->spawn([gate = release.get_future().share()] { gate.wait(); });
    auto yielded = executor->timer(0ns);
    EXPECT_EQ(yielded.wait_for(50ms), std::future_status::timeout);
    release.set_value();
    ASSERT_EQ(yielded.wait_for(10s), std::future_status::ready);
    EXPECT_NO_THROW(yielded.get());

    auto short_delay = executor->timer(1ms);
    ASSERT_EQ(short_delay.wait_for(10s), std::future_status::ready);
    EXPECT_NO_THROW(short_delay.get());

    { auto dropped = executor->timer(1ms); }  // nobody waits; nothing fails
    auto long_delay = executor->timer(1h);
    executor.reset();
    ASSERT_EQ(long_delay.wait_for(10s), std::future_status::ready);
    EXPECT_THROW(long_delay.get(), std::future_error);
}

}  // namespace
}  // namespace kelvanor::desk
