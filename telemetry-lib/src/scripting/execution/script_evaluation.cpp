#include "telemetry-lib/scripting/execution/script_evaluation.hpp"

#include <system_error>
#include <thread>

#include "kelvanor-platform/thread_name.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/scripting/execution/script_worker.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

constexpr std::string_view kOutingLogTarget = "telemetry_lib::channels::script::outing";

}  // namespace

struct ScriptEvaluation::Shared {
    ExecutionReply reply;
    CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
};

namespace {

void run_worker(std::shared_ptr<ScriptEvaluation::Shared> shared, OutingRunRequest request,
                OutingPart part, ExecutionLaps laps, bool starter_clock) {
    platform::set_current_thread_name("telemetry-script");
    const StarterExecutionClock clock(starter_clock);
    FileOutingView view(part.file);
    shared->reply.deliver(execute_script_on_outing(request, view, shared->cancel, laps));
}

}  // namespace

ScriptEvaluation::ScriptEvaluation(std::string name, std::shared_ptr<Shared> shared)
    : name_(std::move(name)), shared_(std::move(shared)) {}

ScriptEvaluation::~ScriptEvaluation() {
    cancel();
}

std::shared_ptr<ScriptEvaluation> ScriptEvaluation::start(OutingRunRequest request, OutingPart part,
                                                          ExecutionLaps laps) {
    auto shared = std::make_shared<Shared>();
    std::string name = request.name;
    try {
        // Detached: the thread owns what it uses through `shared`.
        std::thread(run_worker, shared, std::move(request), std::move(part), std::move(laps),
                    execution_clock_installed())
            .detach();
    } catch (const std::system_error& error) {
        module_logger(kOutingLogTarget)
            ->error("Could not start a telemetry script worker: {}", error.what());
        shared->reply.deliver(std::unexpected(script_worker_start_failure(error)));
    }
    return std::shared_ptr<ScriptEvaluation>(new ScriptEvaluation(std::move(name), shared));
}

void ScriptEvaluation::cancel() {
    shared_->cancel->store(true, std::memory_order_relaxed);
}

bool ScriptEvaluation::done() const {
    return shared_->reply.done();
}

std::optional<OutingRunResult> ScriptEvaluation::result() const {
    return shared_->reply.result();
}

OutingRunResult ScriptEvaluation::wait() const {
    return shared_->reply.wait();
}

}  // namespace kelvanor::telemetry::scripting
