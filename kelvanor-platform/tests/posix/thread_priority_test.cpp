#include "kelvanor-platform/thread_priority.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

// Batch scheduling, the lowest nice value and the idle I/O class, for the calling thread alone.
TEST(ThreadPriority, BackgroundModeLowersTheCallingThreadsCpuAndIo) {
    const int policy = sched_getscheduler(0);
    const int nice = own_nice();
    const long io = syscall(SYS_ioprio_get, 1, 0);
    struct Seen {
        int policy = -1;
        int nice = 0;
        long io = -1;
    } seen;
    std::thread thread([&] {
        enter_background_thread_mode();
        seen = {sched_getscheduler(0), own_nice(), syscall(SYS_ioprio_get, 1, 0)};
    });
    thread.join();
    EXPECT_EQ(seen.policy, SCHED_BATCH);
    EXPECT_EQ(seen.nice, 19);
    EXPECT_EQ(seen.io, 3 << 13) << "the idle I/O class";
    EXPECT_EQ(sched_getscheduler(0), policy);
    EXPECT_EQ(own_nice(), nice);
    EXPECT_EQ(syscall(SYS_ioprio_get, 1, 0), io);
}

}  // namespace
}  // namespace kelvanor::platform
