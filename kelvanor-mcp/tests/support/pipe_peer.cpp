/*
 * Gives a test the client's end of a conversation over pipes. A Pipe owns its two descriptors
 * until one is released to another owner, write_all feeds bytes in, and a LineReader cuts what
 * comes out into lines. The reader borrows its descriptor and keeps bytes beyond the current line
 * for the next call, so one stream should be read through one reader.
 */
#include "support/pipe_peer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::mcp::testing {

Pipe::Pipe() {
    int fds[2];
    // On failure both ends keep their initial -1, which the destructor skips.
    if (::pipe2(fds, O_CLOEXEC) == 0) {
        read_fd = fds[0];
        write_fd = fds[1];
    }
}

Pipe::~Pipe() {
    if (read_fd >= 0) {
        ::close(read_fd);
    }
    close_write();
}

int Pipe::release_read() {
    // Leaving -1 behind keeps the destructor from closing a descriptor that now belongs to someone
    // else.
    return std::exchange(read_fd, -1);
}
int Pipe::release_write() {
    return std::exchange(write_fd, -1);
}

void Pipe::close_write() {
    if (write_fd >= 0) {
        ::close(write_fd);
        // The reset makes a second call, or the destructor after a call, do nothing.
        write_fd = -1;
    }
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    // A write may take part of the bytes, so the loop continues from where the last one stopped.
    while (done < bytes.size()) {
        const auto written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

std::optional<std::string> LineReader::next(std::chrono::milliseconds wait) {
    // The deadline covers the whole call, however many reads one line needs.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        // Buffered lines are looked for before the clock, so a line already read is returned even
        // with no time left.
        if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
        // A timeout and an interrupted poll both go round again; the check of the remaining time
        // ends the loop.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char chunk[65536];
        const auto got = ::read(fd_, chunk, sizeof chunk);
        // At the end of the stream an unfinished last line stays in the buffer and is not
        // returned.
        if (got <= 0) {
            return std::nullopt;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

std::optional<Json> LineReader::next_json(std::chrono::milliseconds wait) {
    auto line = next(wait);
    if (!line) {
        return std::nullopt;
    }
    auto value = telemetry::json::read_json(*line);
    // A line that is not valid JSON gives none, just as a timeout does, but it has been consumed.
    return value ? std::optional<Json>(std::move(*value)) : std::nullopt;
}

std::vector<std::string> LineReader::rest(std::chrono::milliseconds wait) {
    std::vector<std::string> lines;
    // The wait starts anew for each line, so a stream that keeps sending can hold this call longer
    // than one wait.
    while (auto line = next(wait)) {
        lines.push_back(std::move(*line));
    }
    return lines;
}

}  // namespace kelvanor::mcp::testing
