#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace kelvanor::application {

// Completion token of every awaited operation: errors come back as values,
// never as exceptions.
inline constexpr auto use_nothrow = asio::experimental::as_tuple(asio::use_awaitable);

template <typename T>
using Task = asio::awaitable<T>;

// Every byte stream of the IPC code (local socket connections and the worker's
// standard streams) is a non-blocking descriptor.
using IpcStream = asio::posix::stream_descriptor;

// Sleeps on the current coroutine's executor; false when cancelled.
Task<bool> sleep_for(std::chrono::steady_clock::duration duration);

}  // namespace kelvanor::application
