#include "kelvanor-platform/standard_streams.hpp"

#include <unistd.h>

namespace kelvanor::platform {

void redirect_stderr_to_file(int fd) {
    if (fd < 0) {
        return;
    }
    if (fd != STDERR_FILENO) {
        (void)::dup2(fd, STDERR_FILENO);  // a failure leaves the old standard error in place
        ::close(fd);
    }
}

}  // namespace kelvanor::platform
