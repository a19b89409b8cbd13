#pragma once

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_future.hpp>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "kelvanor-application/async/runtime.hpp"

namespace kelvanor::mcp {

using application::Task;

inline constexpr int runtime_worker_threads = 2;
inline constexpr int runtime_blocking_threads = 4;

// Threads that run one event loop each and end with it.
class LoopThreads {
  public:
    LoopThreads(asio::io_context& context, std::string name, int count);
    ~LoopThreads();
    LoopThreads(const LoopThreads&) = delete;
    LoopThreads& operator=(const LoopThreads&) = delete;

  private:
    asio::io_context& context_;
    asio::executor_work_guard<asio::io_context::executor_type> keep_running_;
    std::vector<std::thread> threads_;
};

// Where work that must block a thread runs (the reading of standard input,
// writes to the client under their deadlines, connection attempts to the
// desktop program, starting it): at most four threads; work beyond them waits
// its turn.
class BlockingPool {
  public:
    BlockingPool();

    // Runs `work` on a blocking thread and resumes the caller on its own
    // executor with the result. A failure of the work comes back as it was thrown.
    // (A named function object, not a lambda in the awaiting expression: g++ 12
    // would keep the lambda's type in the caller's coroutine frame.)
    template <typename T>
    Task<T> run(std::function<T()> work) {
        auto back = co_await asio::this_coro::executor;
        co_await asio::post(context_.get_executor(), asio::use_awaitable);
        T result = work();
        co_await asio::post(back, asio::use_awaitable);
        co_return result;
    }

    // Runs `work` on a blocking thread, nobody waiting for it: for work that
    // keeps its thread for as long as it runs.
    void post(std::function<void()> work) { asio::post(context_, std::move(work)); }

  private:
    asio::io_context context_{runtime_blocking_threads};
    LoopThreads threads_;
};

// The program's async runtime: an event loop run by two worker threads, where
// every task of the connection runs (each on a strand of its own, so a task
// never runs on two threads at once), and the blocking pool beside it.
class McpRuntime {
  public:
    // The runtime's threads, or the system's reason why they could not start.
    static std::expected<std::unique_ptr<McpRuntime>, std::string> build();
    ~McpRuntime();

    // An executor for one new task.
    asio::any_io_executor new_strand() { return asio::make_strand(io_); }
    BlockingPool& blocking() { return *blocking_; }

    // Starts a task of its own that nobody waits for.
    template <typename T>
    void spawn(Task<T> task) {
        asio::co_spawn(new_strand(), std::move(task), asio::detached);
    }

    // Runs `task` on the runtime and waits on the calling thread for its result.
    template <typename T>
    T run_until_done(Task<T> task) {
        return asio::co_spawn(new_strand(), std::move(task), asio::use_future).get();
    }

  private:
    McpRuntime();

    asio::io_context io_{runtime_worker_threads};
    std::unique_ptr<BlockingPool> blocking_;
    std::unique_ptr<LoopThreads> workers_;
};

}  // namespace kelvanor::mcp
