#pragma once

// What the worker's benchmarks share: frames, whole writes and reads over a
// started worker's pipes, and the same bytes through `cat | cat`, the floor
// that the worker's input is measured against.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kelvanor-platform/contained_process.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::worker::bench {

inline std::string framed(const std::string& body) {
    const auto length =
        telemetry::little_endian::u32_bytes(static_cast<std::uint32_t>(body.size()));
    return std::string(length.begin(), length.end()) + body;
}

inline bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

inline bool read_exactly(int fd, std::size_t count) {
    static thread_local std::vector<char> buffer(1 << 20);
    while (count > 0) {
        const ssize_t got = ::read(fd, buffer.data(), std::min(count, buffer.size()));
        if (got <= 0) {
            return false;
        }
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

// Reads one reply frame whole; false at the end of the output.
inline bool read_reply(int fd) {
    std::uint8_t length[4];
    for (std::size_t got = 0; got < 4;) {
        const ssize_t n = ::read(fd, length + got, 4 - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return read_exactly(fd, telemetry::little_endian::load_u32(length));
}

// One reply frame's body; nothing at the end of the output.
inline std::optional<std::string> read_reply_body(int fd) {
    std::uint8_t length[4];
    for (std::size_t got = 0; got < 4;) {
        const ssize_t n = ::read(fd, length + got, 4 - got);
        if (n <= 0) {
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    std::string body(telemetry::little_endian::load_u32(length), '\0');
    for (std::size_t got = 0; got < body.size();) {
        const ssize_t n = ::read(fd, body.data() + got, body.size() - got);
        if (n <= 0) {
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    return body;
}

// Whether a reply answers without an error (its envelope's error is null).
inline bool answered_without_error(int fd) {
    const auto body = read_reply_body(fd);
    return body && body->find(",\"error\":null,") != std::string::npos;
}

// A persistent worker that has answered its first request, so that its start
// is not measured.
inline std::optional<platform::ChildProcess> started_worker(
    const platform::ContainmentOptions& containment = {}) {
    auto child = platform::spawn_contained_process(
        KELVANOR_ANALYSIS_PROGRAM, {KELVANOR_ANALYSIS_PROGRAM, "--persistent"}, containment);
    const std::string probe =
        framed(R"({"operation":"no_such_operation","source":"","context":null})");
    if (!child || !write_all(child->stdin_fd(), probe) || !read_reply(child->stdout_fd())) {
        return std::nullopt;
    }
    return std::move(*child);
}

// Seconds that `cat | cat` takes to move `bytes` from a writing thread to a
// reading one; nothing when the pipeline did not start or lost bytes.
inline std::optional<double> cat_pipeline_seconds(std::string_view bytes) {
    platform::ContainmentOptions plain;
    plain.contain = false;
    auto child = platform::spawn_contained_process("/bin/sh", {"sh", "-c", "cat | cat"}, plain);
    if (!child) {
        return std::nullopt;
    }
    const auto started = std::chrono::steady_clock::now();
    std::thread writer([&, fd = child->release_stdin()] {
        write_all(fd, bytes);
        ::close(fd);
    });
    const bool whole = read_exactly(child->stdout_fd(), bytes.size());
    const auto ended = std::chrono::steady_clock::now();
    writer.join();
    child->wait();
    if (!whole) {
        return std::nullopt;
    }
    return std::chrono::duration<double>(ended - started).count();
}

}  // namespace kelvanor::worker::bench
