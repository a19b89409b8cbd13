/*
 * Points standard error at an open file; a descriptor that passes the first check is closed here
 * even if dup2 fails.
 */
#include "kelvanor-platform/standard_streams.hpp"

#include <unistd.h>

namespace kelvanor::platform {

bool redirect_stderr_to_file(int fd) {
    if (fd < 0 || fd == STDERR_FILENO) {
        return false;
    }
    const bool replaced = ::dup2(fd, STDERR_FILENO) >= 0;
    ::close(fd);
    return replaced;
}

}  // namespace kelvanor::platform
