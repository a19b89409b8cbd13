#include "kelvanor-platform/thread_priority.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kelvanor::platform {
namespace {

// The lowest nice value, and the kernel's ioprio interface, which glibc does not wrap.
constexpr int lowest_nice = 19;
constexpr int ioprio_who_process = 1;
constexpr int ioprio_class_idle = 3;
constexpr int ioprio_class_shift = 13;

}  // namespace

void lower_current_thread_priority() {
    // Linux keeps a nice value per thread: the calling thread's id names this thread alone. A
    // thread already running lower (the program was started under `nice`) stays there: with the
    // right to do so, setting the value outright would raise it.
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, self);
    if (errno != 0)
        return;
    (void)setpriority(PRIO_PROCESS, self, std::max(current, below_normal_nice));
}

void enter_background_thread_mode() {
    // The calling thread's id names this thread alone, for its nice value and its I/O class.
    const auto self = static_cast<id_t>(gettid());
    sched_param parameters{};
    (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters);
    (void)setpriority(PRIO_PROCESS, self, lowest_nice);
    (void)syscall(SYS_ioprio_set, ioprio_who_process, self,
                  ioprio_class_idle << ioprio_class_shift);
}

}  // namespace kelvanor::platform
