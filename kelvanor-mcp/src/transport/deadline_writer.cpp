/*
 * Writes whole buffers to a non-blocking descriptor it owns, polling whenever the descriptor is
 * full. Two deadlines apply: the caller's, and a stall deadline that outlives a call the caller
 * gave up on. Once that one passes, every later write fails at once.
 */
#include "kelvanor-mcp/transport/deadline_writer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvanor::mcp {
namespace {

constexpr std::string_view stalled_text = "MCP output stalled";

WriteError stalled() {
    return WriteError{WriteFailure::stalled, std::string(stalled_text)};
}

int milliseconds_until(DeadlineWriter::Clock::time_point deadline) {
    // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on zero. The 60-second cap fits an
    // int; longer waits simply loop.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - DeadlineWriter::Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

}  // namespace

DeadlineWriter::DeadlineWriter(int fd) : fd_(fd) {
    // Without O_NONBLOCK a full pipe would hold write() past both deadlines.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    }
}

DeadlineWriter::~DeadlineWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::expected<void, WriteError> DeadlineWriter::write_all(std::string_view bytes,
                                                          Clock::time_point give_up) {
    if (stalled_) {
        return std::unexpected(stalled());
    }
    // A deadline left by a call that gave up keeps running; partial progress does not extend it
    // either.
    if (!deadline_) {
        deadline_ = Clock::now() + output_stall_limit;
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            deadline_.reset();
            return std::unexpected(WriteError{WriteFailure::io_error, std::strerror(errno)});
        }
        const auto stop = std::min(*deadline_, give_up);
        if (Clock::now() >= stop) {
            // When both deadlines have passed, the stall wins and is permanent.
            if (Clock::now() >= *deadline_) {
                stalled_ = true;
                return std::unexpected(stalled());
            }
            return std::unexpected(WriteError{WriteFailure::gave_up, "send deadline passed"});
        }
        pollfd ready{.fd = fd_, .events = POLLOUT, .revents = 0};
        ::poll(&ready, 1, milliseconds_until(stop));
    }
    deadline_.reset();
    return {};
}

std::expected<int, std::string> duplicate_standard_output() {
    // Starts at 3 so the copy never lands on a standard stream's number. The caller owns it, and
    // closing it leaves standard output open.
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return fd;
}

}  // namespace kelvanor::mcp
