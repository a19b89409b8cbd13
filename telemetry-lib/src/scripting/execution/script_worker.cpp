#include "telemetry-lib/scripting/execution/script_worker.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>

#include "kelvanor-platform/thread_name.hpp"
#include "scripting/execution/script_threads.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

constexpr std::string_view kOutingLogTarget = "telemetry_lib::channels::script::outing";

ScriptError worker_closed() {
    return ScriptError::invalid_script("Script worker closed");
}

struct Request {
    TelemetryFile outing;
    bool final = false;
    std::optional<std::size_t> row_limit;
    ExecutionLaps laps;
    std::shared_ptr<ExecutionReply> reply;
};

}  // namespace

struct ScriptWorker::Queue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Request> requests;
    bool closed = false;
    bool running = false;
    // Why the worker's thread did not start, told to every request in place of a closed worker.
    std::optional<ScriptError> start_failure;

    // The next request; nothing once closed and every queued request was taken.
    std::optional<Request> next() {
        std::unique_lock guard(lock);
        arrived.wait(guard, [&] { return closed || !requests.empty(); });
        if (requests.empty())
            return std::nullopt;
        Request request = std::move(requests.front());
        requests.pop_front();
        return request;
    }

    // Takes no more requests. The ones already queued are still answered, the running one
    // finishes, and the thread ends once the queue is empty: a caller may still be waiting on
    // any of their replies.
    void close() {
        {
            std::lock_guard guard(lock);
            closed = true;
        }
        arrived.notify_all();
    }
};

namespace {

void serve_requests(const std::shared_ptr<ScriptWorker::Queue>& queue,
                    const OutingRunRequest& request, bool starter_clock) {
    platform::set_current_thread_name("telemetry-script");
    const StarterExecutionClock clock(starter_clock);
    // No cancel of its own: a closed worker finishes its requests, each call bound by the run's
    // time limit. Only the end of the process stops a run early.
    auto prepared = ScriptRun::prepare(request, process_end_cancel_flag());
    std::optional<ScriptRun> run;
    std::optional<ScriptError> failure;
    if (prepared)
        run.emplace(std::move(*prepared));
    else
        failure = prepared.error();
    while (auto next = queue->next()) {
        if (failure) {
            next->reply->deliver(std::unexpected(*failure));
            continue;
        }
        FileOutingView view(next->outing);
        auto result = run->execute(view, next->final, next->row_limit, {}, next->laps);
        if (!result) {
            failure = result.error();
            run.reset();
        }
        next->reply->deliver(std::move(result));
    }
}

}  // namespace

ScriptWorker::ScriptWorker(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

ScriptWorker::~ScriptWorker() {
    queue_->close();
}

ScriptError script_worker_start_failure(const std::system_error& error) {
    return ScriptError::invalid_script(std::string("Could not start a telemetry script worker: ") +
                                       error.what());
}

std::shared_ptr<ScriptWorker> ScriptWorker::start(OutingRunRequest request) {
    auto queue = std::make_shared<Queue>();
    ScriptThreadWork thread{
        .work =
            [queue, request = std::move(request), starter_clock = execution_clock_installed()] {
                serve_requests(queue, request, starter_clock);
            },
        .close = [queue] { queue->close(); }};
    try {
        // Once the process is ending nothing starts, and requests find the worker closed.
        queue->running = start_script_thread(std::move(thread));
    } catch (const std::system_error& error) {
        // The reason is logged, and the worker's requests are answered with it.
        module_logger(kOutingLogTarget)
            ->error("Could not start a telemetry script worker: {}", error.what());
        queue->start_failure = script_worker_start_failure(error);
    }
    return std::shared_ptr<ScriptWorker>(new ScriptWorker(std::move(queue)));
}

std::shared_ptr<const ExecutionReply> ScriptWorker::execute(TelemetryFile outing, bool final,
                                                            std::optional<std::size_t> row_limit,
                                                            ExecutionLaps laps) {
    auto reply = std::make_shared<ExecutionReply>();
    {
        std::lock_guard guard(queue_->lock);
        if (queue_->running && !queue_->closed) {
            queue_->requests.push_back(
                {std::move(outing), final, row_limit, std::move(laps), reply});
            queue_->arrived.notify_one();
            return reply;
        }
    }
    reply->deliver(std::unexpected(queue_->start_failure.value_or(worker_closed())));
    return reply;
}

}  // namespace kelvanor::telemetry::scripting
