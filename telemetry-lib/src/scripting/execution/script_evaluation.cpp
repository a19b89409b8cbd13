#include "telemetry-lib/scripting/execution/script_evaluation.hpp"

#include <mutex>
#include <optional>
#include <system_error>

#include "kelvanor-platform/thread_name.hpp"
#include "scripting/execution/script_threads.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/scripting/execution/script_worker.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

constexpr std::string_view kOutingLogTarget = "telemetry_lib::channels::script::outing";

}  // namespace

struct ScriptEvaluation::Shared {
    // What a hand of the part saw of it: a part that grew or ended its reception since needs a
    // pass.
    struct PartExtent {
        std::uint64_t rows = 0;
        bool complete = false;
        friend bool operator==(const PartExtent&, const PartExtent&) = default;
    };
    // A pass waiting to run, and the reply its result goes to.
    struct Pass {
        OutingPart part;
        ExecutionLaps laps;
        std::shared_ptr<ExecutionReply> reply;
    };

    OutingRunRequest request;
    CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);

    mutable std::mutex lock;
    std::optional<Pass> waiting;  // handed, not taken by the thread yet
    bool passing = false;         // a thread runs the passes
    std::optional<PartExtent> handed;
    std::shared_ptr<const ExecutionReply> newest;  // of the last pass handed
    std::shared_ptr<const ExecutionReply> over;    // of the last pass that is over
    // The run is done or failed: its last result stands.
    bool finished = false;

    // Touched only by the thread running the passes. Kept between passes while the part may
    // still grow; let go once the run is done, with the memory its state holds.
    std::optional<ScriptRun> run;

    OutingRunResult run_pass(const Pass& pass);
    void run_passes(bool starter_clock);
    void finish_with(const OutingRunResult& result);
};

// One pass over the rows the part has now. A part still being received is not final: its newest
// rows and on_end wait for a later pass.
OutingRunResult ScriptEvaluation::Shared::run_pass(const Pass& pass) {
    // Read before the rows: a part complete by then is whole in the view.
    const bool complete = pass.part.file.bounded_sample_count().unbounded;
    FileOutingView view(pass.part.file);
    if (!run) {
        // A part that gains no more rows is run whole at once.
        if (complete)
            return execute_script_on_outing(request, view, cancel, pass.laps);
        auto prepared = ScriptRun::prepare(request, cancel);
        if (!prepared)
            return std::unexpected(prepared.error());
        run.emplace(std::move(*prepared));
    }
    auto result = run->execute(view, complete, std::nullopt, {}, pass.laps);
    if (!result || run->done())
        run.reset();
    return result;
}

void ScriptEvaluation::Shared::run_passes(bool starter_clock) {
    platform::set_current_thread_name("telemetry-script");
    const StarterExecutionClock clock(starter_clock);
    std::unique_lock guard(lock);
    while (waiting) {
        const Pass pass = std::move(*waiting);
        waiting.reset();
        guard.unlock();
        OutingRunResult result = run_pass(pass);
        guard.lock();
        over = pass.reply;
        if (!run)  // done or failed
            finish_with(result);
        pass.reply->deliver(std::move(result));
    }
    passing = false;
}

// Called with the lock held: a pass handed meanwhile gets the result that stands.
void ScriptEvaluation::Shared::finish_with(const OutingRunResult& result) {
    finished = true;
    if (waiting) {
        waiting->reply->deliver(result);
        over = waiting->reply;
        waiting.reset();
    }
}

ScriptEvaluation::ScriptEvaluation(std::string name, std::shared_ptr<Shared> shared)
    : name_(std::move(name)), shared_(std::move(shared)) {}

ScriptEvaluation::~ScriptEvaluation() {
    cancel();
}

std::shared_ptr<ScriptEvaluation> ScriptEvaluation::start(OutingRunRequest request) {
    auto shared = std::make_shared<Shared>();
    std::string name = request.name;
    shared->request = std::move(request);
    return std::shared_ptr<ScriptEvaluation>(new ScriptEvaluation(std::move(name), shared));
}

void ScriptEvaluation::run_over(OutingPart part, ExecutionLaps laps) {
    const Shared::PartExtent extent{.rows = part.file.sample_count(),
                                    .complete = part.file.bounded_sample_count().unbounded};
    {
        std::lock_guard guard(shared_->lock);
        if (shared_->finished || shared_->handed == extent)
            return;
        shared_->handed = extent;
        if (shared_->waiting) {
            // Not taken yet: it runs over the part as it is now, for everyone waiting on it.
            shared_->waiting->part = std::move(part);
            shared_->waiting->laps = std::move(laps);
            return;
        }
        auto reply = std::make_shared<ExecutionReply>();
        shared_->newest = reply;
        shared_->waiting =
            Shared::Pass{.part = std::move(part), .laps = std::move(laps), .reply = reply};
        if (shared_->passing)
            return;  // the running thread takes it next
        shared_->passing = true;
    }
    // The thread owns what it uses through `shared`; the end of the process cancels its run.
    ScriptThreadWork thread{
        .work = [shared = shared_,
                 starter_clock =
                     execution_clock_installed()] { shared->run_passes(starter_clock); },
        .close = [cancel = shared_->cancel] { cancel->store(true, std::memory_order_relaxed); }};
    std::optional<ScriptError> failure;
    try {
        if (!start_script_thread(std::move(thread)))
            failure = ScriptError::cancelled();
    } catch (const std::system_error& error) {
        module_logger(kOutingLogTarget)
            ->error("Could not start a telemetry script worker: {}", error.what());
        failure = script_worker_start_failure(error);
    }
    if (failure) {
        std::lock_guard guard(shared_->lock);
        shared_->passing = false;
        shared_->finish_with(std::unexpected(*failure));
    }
}

void ScriptEvaluation::cancel() {
    shared_->cancel->store(true, std::memory_order_relaxed);
}

bool ScriptEvaluation::done() const {
    std::lock_guard guard(shared_->lock);
    return !shared_->newest || shared_->newest->done();
}

std::optional<OutingRunResult> ScriptEvaluation::result() const {
    std::lock_guard guard(shared_->lock);
    return shared_->over ? shared_->over->result() : std::nullopt;
}

OutingRunResult ScriptEvaluation::wait() const {
    std::shared_ptr<const ExecutionReply> newest;
    {
        std::lock_guard guard(shared_->lock);
        newest = shared_->newest;
    }
    if (!newest)
        return std::unexpected(ScriptError::invalid_script("The script run was handed no outing"));
    return newest->wait();
}

}  // namespace kelvanor::telemetry::scripting
