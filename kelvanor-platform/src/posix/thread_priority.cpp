#include "kelvanor-platform/thread_priority.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kelvanor::platform {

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

}  // namespace kelvanor::platform
