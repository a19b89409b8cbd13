#pragma once

// Waiting for the child that lists the installed apps: everything it writes
// to its standard output, everything it writes to its standard error, and
// its exit status, collected at the same time, so that a child that fills one
// pipe while the other is read cannot stall. The caller bounds the whole wait
// with its own time limit (by killing the child, which ends all three).

#include <expected>
#include <string>
#include <system_error>

#include "kelvanor-platform/contained_process.hpp"

namespace orsolt::api {

// Each part is its own outcome: an error in one does not stop the others.
struct AppListingOutput {
    std::expected<std::string, std::error_code> standard_output;
    std::expected<std::string, std::error_code> standard_error;
    std::expected<int, std::error_code> exit_status;  // the wait status
};

// Reads both pipes to their ends (taking them over and closing them) and
// waits for the child's exit; returns when all three have finished.
AppListingOutput collect_app_listing_output(int stdout_fd, int stderr_fd,
                                            kelvanor::platform::ChildProcess& child);

}  // namespace orsolt::api
