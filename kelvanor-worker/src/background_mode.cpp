#include "kelvanor-worker/background_mode.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "kelvanor-platform/os_error.hpp"

namespace kelvanor::worker {
namespace {

constexpr int background_nice = 10;

// Disk I/O gives way too, as the CPU does: the lowest level of the
// best-effort class (the idle class could starve an import behind another
// program's steady reads).
constexpr int ioprio_who_process = 1;
constexpr int ioprio_class_shift = 13;
constexpr int ioprio_class_best_effort = 2;
constexpr int ioprio_lowest_level = 7;
constexpr int background_io_priority =
    (ioprio_class_best_effort << ioprio_class_shift) | ioprio_lowest_level;

application::ApplicationError priority_error(int code) {
    const platform::OsError error = platform::os_error(code);
    return application::ApplicationError::make(
        application::ErrorCode::worker_failed,
        "Cannot set analysis resource priority: " + error.message + " (os error " +
            std::to_string(code) + ")");
}

}  // namespace

std::expected<void, application::ApplicationError> set_analysis_resource_priority() {
    // The worker is single-threaded, so the calling thread's scheduling is
    // the process's. A parent may already have lowered the priority further.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, 0);
    if (current == -1 && errno != 0) {
        return std::unexpected(priority_error(errno));
    }
    if (current < background_nice && ::setpriority(PRIO_PROCESS, 0, background_nice) != 0) {
        return std::unexpected(priority_error(errno));
    }
    sched_param parameters{};
    if (::sched_setscheduler(0, SCHED_BATCH, &parameters) != 0) {
        return std::unexpected(priority_error(errno));
    }
    if (::syscall(SYS_ioprio_set, ioprio_who_process, 0, background_io_priority) != 0) {
        return std::unexpected(priority_error(errno));
    }
    return {};
}

}  // namespace kelvanor::worker
