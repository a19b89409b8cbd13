#include "telemetry-lib/scripting/execution/script_worker.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "kelvanor-platform/thread_name.hpp"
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
    // Why the thread could not be started; every request is answered with it.
    std::optional<ScriptError> start_failure;
    CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);

    // The next request, or nothing once closed.
    std::optional<Request> next() {
        std::unique_lock guard(lock);
        arrived.wait(guard, [&] { return closed || !requests.empty(); });
        if (closed)
            return std::nullopt;
        Request request = std::move(requests.front());
        requests.pop_front();
        return request;
    }

    void close() {
        std::deque<Request> dropped;
        {
            std::lock_guard guard(lock);
            closed = true;
            dropped.swap(requests);
        }
        cancel->store(true, std::memory_order_relaxed);
        arrived.notify_all();
        for (auto& request : dropped)
            request.reply->deliver(std::unexpected(worker_closed()));
    }
};

namespace {

// The worker threads still running, counted so that the process can wait for them.
struct RunningWorkers {
    std::mutex lock;
    std::condition_variable ended;
    std::size_t count = 0;
};

RunningWorkers& running_workers() {
    static RunningWorkers* workers =
        new RunningWorkers;  // never destroyed: threads outlive statics
    return *workers;
}

void serve_requests(std::shared_ptr<ScriptWorker::Queue> queue, OutingRunRequest request,
                    bool starter_clock);

void serve(std::shared_ptr<ScriptWorker::Queue> queue, OutingRunRequest request,
           bool starter_clock) {
    serve_requests(std::move(queue), std::move(request), starter_clock);
    RunningWorkers& workers = running_workers();
    std::lock_guard guard(workers.lock);
    --workers.count;
    workers.ended.notify_all();
}

void serve_requests(std::shared_ptr<ScriptWorker::Queue> queue, OutingRunRequest request,
                    bool starter_clock) {
    platform::set_current_thread_name("telemetry-script");
    const StarterExecutionClock clock(starter_clock);
    auto prepared = ScriptRun::prepare(request, queue->cancel);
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
    try {
        {
            std::lock_guard guard(running_workers().lock);
            ++running_workers().count;
        }
        // Detached: the thread keeps the queue alive and ends once it closes.
        std::thread(serve, queue, std::move(request), execution_clock_installed()).detach();
        queue->running = true;
    } catch (const std::system_error& error) {
        {
            std::lock_guard guard(running_workers().lock);
            --running_workers().count;
        }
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

bool wait_for_script_workers(std::chrono::milliseconds patience) {
    RunningWorkers& workers = running_workers();
    std::unique_lock guard(workers.lock);
    return workers.ended.wait_for(guard, patience, [&] { return workers.count == 0; });
}

}  // namespace kelvanor::telemetry::scripting
