#include "kelvanor-desk-model/util/background_thread_mode.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelvanor::desk {
namespace {

// From the kernel's ioprio interface, which glibc does not wrap.
constexpr int ioprio_who_process = 1;
constexpr int ioprio_class_idle = 3;
constexpr int ioprio_class_shift = 13;

}  // namespace

void enter_background_thread_mode() {
    // Each step is a hint: a refused one leaves the thread at its normal priority.
    sched_param parameters{};
    (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters);
    (void)setpriority(PRIO_PROCESS, 0, 19);  // on Linux this applies to the calling thread
    (void)syscall(SYS_ioprio_set, ioprio_who_process, 0, ioprio_class_idle << ioprio_class_shift);
}

}  // namespace kelvanor::desk
