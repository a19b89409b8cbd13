#include "kelvanor-platform/thread_priority.hpp"

#include <sys/resource.h>
#include <unistd.h>

namespace kelvanor::platform {

void lower_current_thread_priority() {
    // Linux keeps a nice value per thread: the calling thread's id names this thread alone.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), below_normal_nice);
}

}  // namespace kelvanor::platform
