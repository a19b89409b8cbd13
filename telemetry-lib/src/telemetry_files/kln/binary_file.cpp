/*
 * Opens regular files for reading and reads them at given offsets through pread, which leaves the
 * descriptor's own position alone. The object owns its descriptor from a successful open to its
 * destruction, and a move hands it on. Failures of system calls travel as text taken from errno
 * before another call can change it.
 */
#include "telemetry_files/kln/binary_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kelvanor::telemetry::kln {

IoFailure last_os_failure() {
    return IoFailure{std::strerror(errno)};
}

std::expected<BinaryFile, IoFailure> BinaryFile::open(const std::filesystem::path& path) {
    // Non-blocking, so that opening a pipe with no writer cannot hang the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::unexpected(last_os_failure());
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        // The text is taken before ::close, which may set errno itself.
        const IoFailure failure = last_os_failure();
        ::close(fd);
        return std::unexpected(failure);
    }
    // Tested on the open descriptor, so the answer holds for the very file that will be read.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(IoFailure{std::strerror(S_ISDIR(info.st_mode) ? EISDIR : EINVAL)});
    }
    return BinaryFile(fd);
}

// -1 marks the moved-from object, so only one of the two closes the descriptor.
BinaryFile::BinaryFile(BinaryFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

BinaryFile::~BinaryFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::expected<std::uint64_t, IoFailure> BinaryFile::length() const {
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
        return std::unexpected(last_os_failure());
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::expected<std::size_t, IoFailure> BinaryFile::read_at(std::uint64_t offset,
                                                          std::span<std::uint8_t> bytes) const {
    std::size_t done = 0;
    // pread may return less than asked, so the loop goes on from done until the span is full or
    // the file ends; an interrupted call is repeated.
    while (done < bytes.size()) {
        if (offset + done > static_cast<std::uint64_t>(INT64_MAX)) {
            break;  // beyond any file: nothing to read there
        }
        const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_os_failure());
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::expected<void, IoFailure> BinaryFile::read_exact_at(std::uint64_t offset,
                                                         std::span<std::uint8_t> bytes) const {
    auto got = read_at(offset, bytes);
    if (!got) {
        return std::unexpected(got.error());
    }
    // read_at reports the end of the file as a short count, which becomes an error here.
    if (*got != bytes.size()) {
        return std::unexpected(IoFailure{unexpected_end_message});
    }
    return {};
}

}  // namespace kelvanor::telemetry::kln
