#include "orsolt-api-client/app_listing_output.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace orsolt::api {
namespace {

// One pipe being read to its end.
struct PipeRead {
    int fd = -1;
    std::string bytes{};
    std::error_code error{};
    bool open() const { return fd >= 0; }

    void finish(std::error_code failure = {}) {
        error = failure;
        ::close(fd);
        fd = -1;
    }

    // One read of a ready pipe; its end or a failure finishes it.
    void read_once() {
        std::array<char, 16'384> buffer{};
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) {
            bytes.append(buffer.data(), static_cast<std::size_t>(got));
        } else if (got == 0) {
            finish();
        } else if (errno != EINTR && errno != EAGAIN) {
            finish(std::error_code(errno, std::system_category()));
        }
    }

    std::expected<std::string, std::error_code> outcome() && {
        if (error) {
            return std::unexpected(error);
        }
        return std::move(bytes);
    }
};

// Waits until one of the open pipes is readable (or has ended); false when
// the wait itself failed.
bool wait_for_pipes(std::array<PipeRead*, 2> pipes, std::array<bool, 2>& ready) {
    std::array<pollfd, 2> watched{};
    for (std::size_t i = 0; i < pipes.size(); ++i) {
        // A finished pipe gets a negative descriptor, which poll passes over.
        watched[i] = pollfd{.fd = pipes[i]->fd, .events = POLLIN, .revents = 0};
    }
    while (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    for (std::size_t i = 0; i < pipes.size(); ++i) {
        ready[i] = pipes[i]->open() && watched[i].revents != 0;
    }
    return true;
}

// The child's wait status, or the wait's own failure.
std::expected<int, std::error_code> exit_status_of(kelvanor::platform::ChildProcess& child) {
    const auto status = child.wait();
    if (!status) {
        return std::unexpected(std::error_code(status.error().code, std::system_category()));
    }
    return *status;
}

}  // namespace

AppListingOutput collect_app_listing_output(int stdout_fd, int stderr_fd,
                                            kelvanor::platform::ChildProcess& child) {
    PipeRead out{.fd = stdout_fd};
    PipeRead err{.fd = stderr_fd};
    const std::array<PipeRead*, 2> pipes{&out, &err};
    // Each round starts with the pipe after the one that started the last,
    // so a pipe that always has more to give cannot starve the other.
    std::size_t first = 0;
    while (out.open() || err.open()) {
        std::array<bool, 2> ready{};
        if (!wait_for_pipes(pipes, ready)) {
            const std::error_code failure(errno, std::system_category());
            for (PipeRead* pipe : pipes) {
                if (pipe->open()) {
                    pipe->finish(failure);
                }
            }
            break;
        }
        for (std::size_t turn = 0; turn < pipes.size(); ++turn) {
            const std::size_t i = (first + turn) % pipes.size();
            if (ready[i]) {
                pipes[i]->read_once();
            }
        }
        first = (first + 1) % pipes.size();
    }
    // Both pipes have ended, so the child has closed them: its exit is next.
    return {.standard_output = std::move(out).outcome(),
            .standard_error = std::move(err).outcome(),
            .exit_status = exit_status_of(child)};
}

}  // namespace orsolt::api
