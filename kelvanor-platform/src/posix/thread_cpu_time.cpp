/*
 * Gives the processor time the calling thread has used, which does not grow while it sleeps, or
 * zero when the clock cannot be read.
 */
#include "kelvanor-platform/thread_cpu_time.hpp"

#include <time.h>

namespace kelvanor::platform {

std::chrono::nanoseconds thread_cpu_time() {
    timespec spent{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent) != 0)
        return std::chrono::nanoseconds(0);
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

}  // namespace kelvanor::platform
