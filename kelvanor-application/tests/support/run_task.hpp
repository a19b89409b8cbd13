#pragma once

#include <sys/socket.h>

#include <asio/io_context.hpp>
#include <optional>
#include <utility>

#include "kelvanor-application/async/runtime.hpp"

namespace kelvanor::application::testing {

// Runs the context until one coroutine completes and gives its result.
template <typename T>
T run_task(asio::io_context& io, Task<T> task) {
    std::optional<T> result;
    asio::co_spawn(
        io,
        [&]() -> Task<void> {
            result.emplace(co_await std::move(task));
            io.stop();  // other tasks (a publication, a host) may still be waiting
        },
        asio::detached);
    io.restart();
    io.run();
    return std::move(*result);
}

// Two connected stream descriptors on the context.
inline std::pair<IpcStream, IpcStream> stream_pair(asio::io_context& io) {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    return {IpcStream(io, fds[0]), IpcStream(io, fds[1])};
}

}  // namespace kelvanor::application::testing
