#include "kelvanor-platform/thread_priority.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace kelvanor::platform {
namespace {

int own_nice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// The nice value a new thread ends with when it starts at `start` and lowers itself.
int nice_after_lowering_from(int start) {
    int after = 0;
    std::thread thread([&] {
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), start);
        lower_current_thread_priority();
        after = own_nice();
    });
    thread.join();
    return after;
}

TEST(ThreadPriority, LoweringNeverRaisesAThreadThatAlreadyRunsLower) {
    const int base = own_nice();
    EXPECT_EQ(nice_after_lowering_from(base), std::max(base, below_normal_nice));
    EXPECT_EQ(nice_after_lowering_from(19), 19);
    EXPECT_EQ(own_nice(), base) << "only the calling thread changes";
}

}  // namespace
}  // namespace kelvanor::platform
