#include "kelvanor-platform/first_instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kelvanor::platform {
namespace {

// Enough for any number of holders removing the file between our open and our lock.
constexpr int stale_file_attempts = 16;

// Whether the path still names the file the descriptor has open.
bool path_names_descriptor(const std::filesystem::path& file, int fd) {
    struct stat by_path {};
    struct stat by_descriptor {};
    return ::lstat(file.c_str(), &by_path) == 0 && ::fstat(fd, &by_descriptor) == 0 &&
           by_path.st_dev == by_descriptor.st_dev && by_path.st_ino == by_descriptor.st_ino;
}

std::expected<int, OsError> lock_descriptor(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        const OsError error = last_os_error();
        ::close(fd);
        return std::unexpected(error);
    }
    return fd;
}

}  // namespace

FirstInstanceLock::FirstInstanceLock(FirstInstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::exchange(other.path_, {})) {}

FirstInstanceLock& FirstInstanceLock::operator=(FirstInstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

FirstInstanceLock::~FirstInstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing the last descriptor releases the lock
    }
}

void FirstInstanceLock::remove_file() {
    if (fd_ >= 0 && !path_.empty() && path_names_descriptor(path_, fd_)) {
        ::unlink(path_.c_str());
    }
}

std::expected<FirstInstanceLock, OsError> FirstInstanceLock::acquire(
    const std::filesystem::path& file) {
    for (int attempt = 0; attempt < stale_file_attempts; ++attempt) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            return std::unexpected(last_os_error());
        }
        auto locked = lock_descriptor(fd);
        if (!locked) {
            return std::unexpected(locked.error());
        }
        if (path_names_descriptor(file, fd)) {
            return FirstInstanceLock(fd, file);
        }
        ::close(fd);  // the holder removed it as we took it: try the new file
    }
    return std::unexpected(os_error(EWOULDBLOCK));
}

}  // namespace kelvanor::platform
