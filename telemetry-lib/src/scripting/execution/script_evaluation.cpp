#include "telemetry-lib/scripting/execution/script_evaluation.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>

#include "kelvanor-platform/thread_name.hpp"
#include "scripting/execution/script_threads.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/scripting/execution/script_worker.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

constexpr std::string_view kOutingLogTarget = "telemetry_lib::channels::script::outing";

// What a hand of the part saw of it: a part that grew or ended its reception since needs a pass.
struct PartExtent {
    std::uint64_t rows = 0;
    bool complete = false;
    friend bool operator==(const PartExtent&, const PartExtent&) = default;
};

PartExtent extent_of(const TelemetryFile& file) {
    return {.rows = file.sample_count(), .complete = file.bounded_sample_count().unbounded};
}

struct Pass {
    OutingPart part;
    ExecutionLaps laps;
};

}  // namespace

struct ScriptEvaluation::Shared {
    OutingRunRequest request;
    CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);

    mutable std::mutex lock;
    mutable std::condition_variable over;
    std::optional<Pass> waiting;  // handed, not taken by the thread yet
    bool passing = false;         // a thread runs the passes
    std::optional<PartExtent> handed;
    std::optional<OutingRunResult> latest;
    // The run is done or failed: its last result stands.
    bool finished = false;

    // Touched only by the thread running the passes. Kept between passes while the part may
    // still grow; let go once the run is done, with the memory its state holds.
    std::optional<ScriptRun> run;

    OutingRunResult run_pass(const Pass& pass);
    void run_passes(bool starter_clock);
    void finish_with(OutingRunResult result);
};

// One pass over the rows the part has now. A part still being received is not final: its newest
// rows and on_end wait for a later pass.
OutingRunResult ScriptEvaluation::Shared::run_pass(const Pass& pass) {
    if (!run) {
        auto prepared = ScriptRun::prepare(request, cancel);
        if (!prepared)
            return std::unexpected(prepared.error());
        run.emplace(std::move(*prepared));
    }
    // Read before the rows: a part complete by then is whole in the view.
    const bool complete = pass.part.file.bounded_sample_count().unbounded;
    FileOutingView view(pass.part.file);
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
        const bool ended = !run;
        guard.lock();
        latest = std::move(result);
        if (ended) {
            finished = true;
            waiting.reset();
        }
    }
    passing = false;
    guard.unlock();
    over.notify_all();
}

void ScriptEvaluation::Shared::finish_with(OutingRunResult result) {
    {
        std::lock_guard guard(lock);
        latest = std::move(result);
        finished = true;
        waiting.reset();
        passing = false;
    }
    over.notify_all();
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

std::shared_ptr<ScriptEvaluation> ScriptEvaluation::start(OutingRunRequest request, OutingPart part,
                                                          ExecutionLaps laps) {
    auto evaluation = start(std::move(request));
    evaluation->run_over(std::move(part), std::move(laps));
    return evaluation;
}

void ScriptEvaluation::run_over(OutingPart part, ExecutionLaps laps) {
    const PartExtent extent = extent_of(part.file);
    {
        std::lock_guard guard(shared_->lock);
        if (shared_->finished || shared_->handed == extent)
            return;
        shared_->handed = extent;
        shared_->waiting = Pass{.part = std::move(part), .laps = std::move(laps)};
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
    try {
        if (!start_script_thread(std::move(thread)))
            shared_->finish_with(std::unexpected(ScriptError::cancelled()));
    } catch (const std::system_error& error) {
        module_logger(kOutingLogTarget)
            ->error("Could not start a telemetry script worker: {}", error.what());
        shared_->finish_with(std::unexpected(script_worker_start_failure(error)));
    }
}

void ScriptEvaluation::cancel() {
    shared_->cancel->store(true, std::memory_order_relaxed);
}

bool ScriptEvaluation::done() const {
    std::lock_guard guard(shared_->lock);
    return !shared_->waiting && !shared_->passing;
}

std::optional<OutingRunResult> ScriptEvaluation::result() const {
    std::lock_guard guard(shared_->lock);
    return shared_->latest;
}

OutingRunResult ScriptEvaluation::wait() const {
    std::unique_lock guard(shared_->lock);
    shared_->over.wait(guard, [&] { return !shared_->waiting && !shared_->passing; });
    if (!shared_->latest)
        return std::unexpected(ScriptError::invalid_script("The script run was handed no outing"));
    return *shared_->latest;
}

}  // namespace kelvanor::telemetry::scripting
