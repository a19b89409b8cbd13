#pragma once

#include <expected>
#include <filesystem>

#include "kelvanor-platform/os_error.hpp"

namespace kelvanor::platform {

// An exclusive advisory lock on a file, held for the life of the object. The
// first process to take it is the one instance that may listen on an endpoint.
class FirstInstanceLock {
  public:
    FirstInstanceLock() = default;
    FirstInstanceLock(FirstInstanceLock&& other) noexcept;
    FirstInstanceLock& operator=(FirstInstanceLock&& other) noexcept;
    FirstInstanceLock(const FirstInstanceLock&) = delete;
    FirstInstanceLock& operator=(const FirstInstanceLock&) = delete;
    ~FirstInstanceLock();

    // Takes the lock without waiting; fails with EWOULDBLOCK's text when
    // another process holds it. The file is created 0600 and never followed
    // through a link. A lock taken on a file that its holder removed in the
    // meantime is not a lock on the path: it is dropped and the path tried anew.
    static std::expected<FirstInstanceLock, OsError> acquire(const std::filesystem::path& file);

    bool held() const { return fd_ >= 0; }

    // Removes the lock file while the lock is still held, so that a clean end
    // leaves nothing behind; the next process creates the file afresh.
    void remove_file();

  private:
    FirstInstanceLock(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace kelvanor::platform
