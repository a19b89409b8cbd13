// The program's service side as it starts once its window opens: the threads it hands work to.

#include <gtest/gtest.h>

#include <pthread.h>

#include <array>
#include <chrono>
#include <string>

#include "kelvanor-desk/bridge/capture_executor.hpp"
#include "road/road_program.hpp"

namespace kelvanor::desk {
namespace {

using testing::ProgramHome;
using testing::RoadProgram;

TEST(TheServiceSide, BuildsTheCaptureExecutorOnItsOwnThreadBeforeAnsweringAnything) {
    ProgramHome home;
    RoadProgram program(home);
    program.start_services();
    const auto slot = program.capture_slot();
    ASSERT_TRUE(slot);
    ASSERT_TRUE(program.settle_until([&] { return slot->get() != nullptr; }));
    auto name = slot->get()->spawn_with_result([] {
        std::array<char, 32> buffer{};
        pthread_getname_np(pthread_self(), buffer.data(), buffer.size());
        return std::string(buffer.data());
    });
    ASSERT_EQ(name.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(name.get(), std::string(capture_thread_name).substr(0, 15));
}

}  // namespace
}  // namespace kelvanor::desk
