/*
 * Runs asio contexts on named threads, with blocking calls kept on a pool apart from the async
 * workers. Building gives either a runtime whose threads have all started or an error text.
 */
#include "kelvanor-mcp/transport/mcp_runtime.hpp"

#include <latch>
#include <system_error>

#include "kelvanor-platform/thread_name.hpp"

namespace kelvanor::mcp {

// The work guard keeps run() from returning while a context has nothing queued.
LoopThreads::LoopThreads(asio::io_context& context, std::string name, int count)
    : context_(context), keep_running_(asio::make_work_guard(context)) {
    // Each thread carries its name before the runtime is handed out.
    std::latch named(count);
    try {
        for (int index = 0; index < count; ++index) {
            threads_.emplace_back([this, name, &named] {
                platform::set_current_thread_name(name);
                named.count_down();
                context_.run();
            });
        }
        named.wait();
    } catch (...) {
        // The destructor does not run for a constructor that throws, so threads already started
        // are stopped and joined here. They also refer to the local latch, which must outlive
        // them.
        context_.stop();
        for (auto& thread : threads_) {
            thread.join();
        }
        throw;
    }
}

LoopThreads::~LoopThreads() {
    keep_running_.reset();
    // Without stop(), run() would first work through everything queued; with it, handlers not yet
    // begun are left unrun.
    context_.stop();
    for (auto& thread : threads_) {
        thread.join();
    }
}

BlockingPool::BlockingPool() : threads_(context_, "mcp-blocking", runtime_blocking_threads) {}

McpRuntime::McpRuntime() = default;

McpRuntime::~McpRuntime() {
    // The workers stop first: no task hands more work to the blocking pool then.
    workers_.reset();
    blocking_.reset();
}

std::expected<std::unique_ptr<McpRuntime>, std::string> McpRuntime::build() {
    auto runtime = std::unique_ptr<McpRuntime>(new McpRuntime());
    try {
        runtime->blocking_ = std::make_unique<BlockingPool>();
        runtime->workers_ =
            std::make_unique<LoopThreads>(runtime->io_, "mcp-worker", runtime_worker_threads);
    } catch (const std::system_error& failure) {
        // Returning destroys the half-built runtime, which also stops a blocking pool that had
        // already started.
        return std::unexpected(std::string("cannot start the async runtime: ") + failure.what());
    }
    return runtime;
}

}  // namespace kelvanor::mcp
