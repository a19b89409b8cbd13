/*
 * Runs the publication loop and the IPC host as coroutines on one io_context with a thread of its
 * own. Starting fails before the thread exists if the listener options are refused; destroying the
 * object stops the loop and joins the thread.
 */
#include "kelvanor-application/service/service_thread.hpp"

#include <asio/post.hpp>

#include "kelvanor-application/ipc/connection_service.hpp"
#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-platform/signals.hpp"
#include "kelvanor-platform/thread_name.hpp"

namespace kelvanor::application {

std::expected<std::unique_ptr<ApplicationServiceThread>, ApplicationError>
ApplicationServiceThread::start(std::shared_ptr<ApplicationServiceContext> service,
                                std::string_view endpoint_name) {
    platform::ignore_sigpipe();
    auto listener = ipc_listener_options(endpoint_name);
    if (!listener) {
        return std::unexpected(listener.error());
    }
    std::unique_ptr<ApplicationServiceThread> thread(new ApplicationServiceThread());
    thread->listener_ = std::move(*listener);
    thread->service_ = service;
    // Both coroutines are only queued here and first run when the thread below calls run().
    asio::co_spawn(thread->io_, service->publication->run(), asio::detached);
    asio::co_spawn(thread->io_, run_ipc_host(thread->listener_.release_fd(), service),
                   asio::detached);
    thread->thread_ = std::thread([io = &thread->io_] {
        platform::set_current_thread_name("kelvanor-application-service");
        // Keeps run() from returning while no work is pending; stop() ends it regardless.
        auto guard = asio::make_work_guard(*io);
        io->run();
    });
    return thread;
}

ApplicationServiceThread::~ApplicationServiceThread() {
    // Must precede the join, which would otherwise wait on a loop that the work guard keeps alive.
    io_.stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace kelvanor::application
