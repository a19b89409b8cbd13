#include "kelvanor-platform/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace kelvanor::platform {

int redirect_stderr_to_file(int fd) {
    if (fd < 0 || fd == STDERR_FILENO) {
        return -1;
    }
    const int former = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (::dup2(fd, STDERR_FILENO) < 0 && former >= 0) {
        ::close(former);  // the old standard error stays in place: nothing to keep
        ::close(fd);
        return -1;
    }
    ::close(fd);
    return former;
}

}  // namespace kelvanor::platform
