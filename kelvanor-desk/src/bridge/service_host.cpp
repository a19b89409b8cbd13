#include "kelvanor-desk/bridge/service_host.hpp"

#include <algorithm>
#include <future>
#include <system_error>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>

#include "kelvanor-application/ipc/connection_service.hpp"
#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-platform/signals.hpp"
#include "kelvanor-platform/thread_name.hpp"
#include "kelvanor-platform/thread_priority.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationServiceContext;
using application::Task;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t doubling_limit = 6;

// One listening generation: binds, serves until accepting fails, and says why it ended (the
// system's text of the failure). The listener (socket file and lock) is gone when it returns.
Task<std::string> serve_one_generation(const std::string& endpoint_name,
                                       const std::shared_ptr<ApplicationServiceContext>& context) {
    auto listener = application::ipc_listener_options(endpoint_name);
    if (!listener) {
        co_return listener.error().message;
    }
    // Named, not a temporary: g++ 12 destroys temporaries of a co_await twice.
    auto serving = application::run_ipc_host(listener->release_fd(), context);
    co_return co_await std::move(serving);
}

// Keeps the endpoint bound for as long as the loop runs.
Task<void> supervise_ipc_endpoint(std::string endpoint_name,
                                  std::shared_ptr<ApplicationServiceContext> context) {
    auto log = telemetry::module_logger("kelvanor_desk::application");
    std::uint32_t consecutive_failures = 0;
    std::optional<Clock::time_point> last_failure_log;
    while (true) {
        const auto generation_started = Clock::now();
        const std::string message = co_await serve_one_generation(endpoint_name, context);
        const auto now = Clock::now();
        if (now - generation_started >= stable_generation) {
            consecutive_failures = 0;
        }
        const std::uint32_t failures_before = consecutive_failures;
        if (consecutive_failures < UINT32_MAX) {
            ++consecutive_failures;
        }
        if (!last_failure_log || now - *last_failure_log >= service_stop_log_interval) {
            last_failure_log = now;
            log->error("Assistant service stopped: {}; listening again", message);
        }
        if (!co_await application::sleep_for(rebind_delay(failures_before))) {
            co_return;
        }
    }
}

// Hands the service's UI work to the UI thread as it arrives.
Task<void> forward_ui_work(std::shared_ptr<ApplicationServiceContext> context, UiPoster post) {
    while (true) {
        auto popped = co_await context->ui_queue.pop(Clock::time_point::max());
        if (popped.closed) {
            co_return;
        }
        if (popped.item) {
            post(std::move(*popped.item));
        }
    }
}

// Hands each confirmation the service asks of the user to the UI side, one at a time.
Task<void> forward_native_prompts(
    std::shared_ptr<ApplicationServiceContext> context,
    std::function<void(application::NativeConfirmationPrompt)> receive) {
    while (true) {
        auto popped = co_await context->native_prompts.pop(Clock::time_point::max());
        if (popped.closed) {
            co_return;
        }
        if (popped.item) {
            receive(std::move(*popped.item));
        }
    }
}

// Finishes each prepared publication off the UI thread and hands it to the store; every job
// taken leaves room for the UI side's pump.
Task<void> finish_publications(std::shared_ptr<PublicationJobs> jobs,
                               std::shared_ptr<application::Publication> publication,
                               std::function<void()> room) {
    while (true) {
        auto popped = co_await jobs->pop(Clock::time_point::max());
        if (popped.closed) {
            co_return;
        }
        if (!popped.item) {
            continue;
        }
        if (room) {
            room();
        }
        if (!co_await publication->updates().push(finish_publication(std::move(*popped.item)))) {
            co_return;
        }
    }
}

// Tells the foreground loop whenever bounded commits wait for it.
Task<void> watch_ui_commits(std::shared_ptr<ApplicationServiceContext> context,
                            std::function<void()> wake) {
    auto& queue = context->ui_commits;
    while (!queue.is_closed()) {
        const auto seen = queue.available().generation();
        if (queue.size() > 0) {
            wake();
        }
        co_await queue.available().wait(seen, Clock::time_point::max());
    }
}

// The service's loop on its worker threads, below normal priority so the service gives way to
// the UI thread; returns once the loop was stopped and both have ended. The workers wait until
// both are up: a loop that cannot get its workers serves nothing, and this thread ends with the
// failure logged while the rest of the program runs on without the service.
void run_service_workers(asio::io_context& io) {
    auto guard = asio::make_work_guard(io);
    std::promise<bool> all_started;
    std::shared_future<bool> start = all_started.get_future().share();
    std::vector<std::thread> workers;
    workers.reserve(service_worker_threads);
    std::optional<std::string> failure;
    try {
        for (unsigned i = 0; i < service_worker_threads; ++i)
            workers.emplace_back([&io, start] {
                if (!start.get())
                    return;
                platform::set_current_thread_name(service_worker_thread_name);
                platform::lower_current_thread_priority();
                io.run();
            });
    } catch (const std::exception& error) {
        failure = error.what();
    }
    all_started.set_value(!failure);
    for (std::thread& worker : workers)
        worker.join();
    if (failure) {
        telemetry::module_logger("kelvanor_desk::application")
            ->error("Unhandled panic: {}: {}", service_runtime_failure, *failure);
    }
}

}  // namespace

std::chrono::milliseconds rebind_delay(std::uint32_t failures_before) {
    const auto doubled = first_rebind_delay * (1u << std::min(failures_before, doubling_limit));
    return std::min<std::chrono::milliseconds>(doubled, longest_rebind_delay);
}

std::unique_ptr<ApplicationServiceHost> ApplicationServiceHost::create() {
    platform::ignore_sigpipe();
    return std::unique_ptr<ApplicationServiceHost>(new ApplicationServiceHost());
}

std::expected<void, std::string> ApplicationServiceHost::run(
    std::shared_ptr<ApplicationServiceContext> context, std::optional<std::string> endpoint_name,
    UiPoster post_to_ui, ServiceHostLinks links) {
    context_ = context;
    asio::co_spawn(strand_, context->publication->run(), asio::detached);
    asio::co_spawn(strand_, forward_ui_work(context, std::move(post_to_ui)), asio::detached);
    if (links.publication_jobs) {
        asio::co_spawn(strand_,
                       finish_publications(links.publication_jobs, context->publication,
                                           std::move(links.publication_room)),
                       asio::detached);
    }
    if (links.commits_waiting) {
        asio::co_spawn(strand_, watch_ui_commits(context, std::move(links.commits_waiting)),
                       asio::detached);
    }
    if (links.native_prompt) {
        asio::co_spawn(strand_, forward_native_prompts(context, std::move(links.native_prompt)),
                       asio::detached);
    }
    if (endpoint_name) {
        asio::co_spawn(strand_, supervise_ipc_endpoint(std::move(*endpoint_name), context),
                       asio::detached);
    }
    try {
        thread_ = std::thread([io = &io_, capture = std::move(links.capture)] {
            platform::set_current_thread_name("kelvanor-application-service");
            // Captures run on a runtime of their own, built here before the service answers.
            if (capture)
                install_capture_executor(*capture);
            run_service_workers(*io);
        });
    } catch (const std::system_error& error) {
        return std::unexpected(std::string("start application service: ") + error.what());
    }
    return {};
}

void ApplicationServiceHost::stop() {
    io_.stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    io_.end_tasks();
    context_.reset();
}

ApplicationServiceHost::~ApplicationServiceHost() {
    stop();
}

}  // namespace kelvanor::desk
