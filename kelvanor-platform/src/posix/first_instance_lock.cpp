#include "kelvanor-platform/first_instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kelvanor::platform {

FirstInstanceLock::FirstInstanceLock(FirstInstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FirstInstanceLock& FirstInstanceLock::operator=(FirstInstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FirstInstanceLock::~FirstInstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing the last descriptor releases the lock
    }
}

std::expected<FirstInstanceLock, OsError> FirstInstanceLock::acquire(
    const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return std::unexpected(last_os_error());
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        const OsError error = last_os_error();
        ::close(fd);
        return std::unexpected(error);
    }
    return FirstInstanceLock(fd);
}

}  // namespace kelvanor::platform
