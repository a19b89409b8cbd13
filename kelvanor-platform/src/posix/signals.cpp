/*
 * Makes writing to a closed pipe or socket fail with EPIPE instead of ending the process.
 */
#include "kelvanor-platform/signals.hpp"

#include <csignal>

namespace kelvanor::platform {

void ignore_sigpipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace kelvanor::platform
