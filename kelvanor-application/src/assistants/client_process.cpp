// Running one assistant client command: its standard output and error are
// drained side by side while the child runs, each kept to one byte past the
// limit, and the child is killed when the deadline passes. A stream past the
// limit is no longer read but stays open, so a client that writes on blocks on
// its full pipe and meets the deadline instead of a broken pipe.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <optional>

#include "kelvanor-application/assistants/client_commands.hpp"
#include "kelvanor-platform/contained_process.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t failure_text_characters = 2048;

// Our end of one of the child's output pipes and what came through it.
struct Stream {
    int fd = -1;
    std::string bytes;
    std::optional<std::string> failure;  // the system's text of a failed read
    bool ended = false;  // at its end, after a failed read, or holding more than the limit
    explicit Stream(int descriptor) : fd(descriptor) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

struct Finished {
    std::string output;
    std::string error;
    int status = 0;
};

// One read from a ready stream; it ends at its end of stream, on a failed read,
// or once it holds more than the limit.
void drain_once(Stream& stream, std::size_t limit) {
    std::array<char, 16'384> buffer{};
    const std::size_t room = limit + 1 - stream.bytes.size();
    const ssize_t got = ::read(stream.fd, buffer.data(), std::min(buffer.size(), room));
    if (got < 0) {
        if (errno != EINTR && errno != EAGAIN) {
            stream.failure = platform::last_os_error().message;
            stream.ended = true;
        }
        return;
    }
    stream.bytes.append(buffer.data(), static_cast<std::size_t>(got));
    stream.ended = got == 0 || stream.bytes.size() > limit;
}

// Drains both streams until they end and the child exits: false when the
// deadline came first, the system's error when waiting on them failed.
std::expected<bool, platform::OsError> run_to_end(platform::ChildProcess& child, Stream& out,
                                                  Stream& err, const ClientCommandLimits& limits) {
    const auto deadline = Clock::now() + limits.deadline;
    while (true) {
        const auto exited = child.has_exited();
        if (!exited) {
            return std::unexpected(exited.error());
        }
        if (out.ended && err.ended && *exited) {
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        std::array<pollfd, 3> watched{};
        std::array<Stream*, 3> readers{};
        nfds_t count = 0;
        for (Stream* stream : {&out, &err}) {
            if (!stream->ended) {
                readers[count] = stream;
                watched[count++] = pollfd{.fd = stream->fd, .events = POLLIN, .revents = 0};
            }
        }
        // An exited child's descriptor stays readable: watch it only while the child runs.
        const bool watch_exit = child.pidfd() >= 0 && !*exited;
        if (watch_exit) {
            watched[count++] = pollfd{.fd = child.pidfd(), .events = POLLIN, .revents = 0};
        }
        const int wait_ms =
            watch_exit || count > 0 ? static_cast<int>(std::min<long>(left.count(), 1000)) : 10;
        if (::poll(watched.data(), count, wait_ms) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(platform::last_os_error());
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (readers[i] != nullptr && watched[i].revents != 0) {
                drain_once(*readers[i], limits.stream_limit_bytes);
            }
        }
    }
    return true;
}

int exit_code(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// The first characters of the client's own words about its failure, invalid UTF-8 replaced.
std::string failure_text(const Finished& finished) {
    const std::string text =
        telemetry::utf8::to_valid_lossy(finished.error.empty() ? finished.output : finished.error);
    std::size_t characters = 0;
    std::size_t end = 0;
    while (end < text.size() && characters < failure_text_characters) {
        const auto lead = static_cast<unsigned char>(text[end]);
        end += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ++characters;
    }
    return text.substr(0, std::min(end, text.size()));
}

ApplicationError unavailable(std::string message) {
    return ApplicationError::make(ErrorCode::unavailable, message);
}

}  // namespace

std::expected<std::string, ApplicationError> run_client_command(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const ClientCommandLimits& limits) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto child = platform::spawn_contained_process(program, argv,
                                                   {.contain = false,
                                                    .memory_limit_bytes = 0,
                                                    .nice_increment = 0,
                                                    .cpus = {},
                                                    .capture_standard_error = true,
                                                    .inherit_standard_error = false});
    if (!child) {
        return std::unexpected(unavailable(child.error().message));
    }
    ::close(child->release_stdin());
    Stream out(child->release_stdout());
    Stream err(child->release_stderr());
    const auto ended = run_to_end(*child, out, err, limits);
    if (!ended || !*ended) {
        child->kill();
        // The child is gone either way; how its wait went changes nothing.
        (void)child->wait();
        if (!ended) {
            return std::unexpected(unavailable(ended.error().message));
        }
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy,
            "Client setup timed out. Its process was stopped; retry when the client is ready.",
            ipc_retry_after_ms));
    }
    for (const Stream* stream : {&out, &err}) {
        if (stream->failure) {
            return std::unexpected(unavailable(*stream->failure));
        }
    }
    if (out.bytes.size() > limits.stream_limit_bytes ||
        err.bytes.size() > limits.stream_limit_bytes) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "The client returned excessive setup output."));
    }
    const auto status = child->wait();
    if (!status) {
        return std::unexpected(unavailable(status.error().message));
    }
    const Finished finished{std::move(out.bytes), std::move(err.bytes), *status};
    if (exit_code(finished.status) != 0) {
        return std::unexpected(unavailable("Client setup failed: " + failure_text(finished)));
    }
    if (!telemetry::utf8::is_valid(finished.output)) {
        return std::unexpected(unavailable("The client's output is not valid UTF-8."));
    }
    return finished.output;
}

}  // namespace kelvanor::application
