// The program's service side as it starts once its window opens: the threads it hands work to.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelvanor-desk/bridge/capture_executor.hpp"
#include "kelvanor-platform/thread_priority.hpp"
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

struct ProcessThread {
    std::string name;
    int nice = 0;
};

// Every thread of this process with its name and nice value, as a process listing shows them.
std::vector<ProcessThread> process_threads() {
    std::vector<ProcessThread> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        ProcessThread thread;
        std::getline(comm, thread.name);
        errno = 0;
        thread.nice =
            getpriority(PRIO_PROCESS, static_cast<id_t>(std::stoi(task.path().filename())));
        threads.push_back(thread);
    }
    return threads;
}

std::vector<int> nice_values_of(const std::vector<ProcessThread>& threads, std::string_view name) {
    std::vector<int> values;
    for (const ProcessThread& thread : threads)
        if (thread.name == name.substr(0, 15))
            values.push_back(thread.nice);
    return values;
}

TEST(TheServiceSide, RunsOnTwoWorkersBelowNormalAndCapturesInTheBackground) {
    ProgramHome home;
    RoadProgram program(home);
    program.start_services();
    const auto slot = program.capture_slot();
    ASSERT_TRUE(program.settle_until([&] { return slot->get() != nullptr; }));
    // Measured from the test's own priority: a test run under `nice` starts every thread there.
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    const int below_normal = std::max(base, platform::below_normal_nice);
    // Each thread names itself and lowers its priority as it starts, which on a busy machine can
    // come after the capture slot is filled.
    std::vector<ProcessThread> threads;
    (void)program.settle_until([&] {
        threads = process_threads();
        return nice_values_of(threads, "kelvanor-service") ==
                   std::vector<int>{below_normal, below_normal} &&
               nice_values_of(threads, capture_thread_name) == std::vector<int>{19};
    });
    EXPECT_EQ(nice_values_of(threads, "kelvanor-service"),
              (std::vector<int>{below_normal, below_normal}));
    EXPECT_EQ(nice_values_of(threads, "kelvanor-application-service"), (std::vector<int>{base}))
        << "the service thread itself keeps its priority";
    EXPECT_EQ(nice_values_of(threads, capture_thread_name), (std::vector<int>{19}));
}

}  // namespace
}  // namespace kelvanor::desk
