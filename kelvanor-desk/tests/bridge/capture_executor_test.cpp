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

}  // namespace
}  // namespace kelvanor::desk
