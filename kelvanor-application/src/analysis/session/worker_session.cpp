/*
 * Runs one job from start to finish and reports its result, its times and the worker left for
 * reuse. run_worker_session passes the assistant gate, runs the optional preparation, makes sure a
 * live worker exists and then executes the job on it. Preparation is a race in run_preparation
 * between the step, a deadline and the job's cancellation. A worker is handed back after success
 * or a failed gate; a preparation step or a failed execution ends it. Waiting time is reported
 * apart from preparation and execution time.
 */
#include "kelvanor-application/analysis/worker_session.hpp"

#include <algorithm>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <limits>

#include "kelvanor-application/async/notifier.hpp"
#include "kelvanor-application/ipc/bounded_encoding.hpp"

namespace kelvanor::application {
namespace {

using Clock = std::chrono::steady_clock;
using Prepared = std::expected<PreparedRequest, ApplicationError>;

constexpr std::chrono::milliseconds preparation_watch_step{25};

// Zero and negative durations give 0, and fractions are cut off: 1.9 ms counts as 1.
std::uint64_t whole_ms(Clock::duration duration) {
    return duration.count() <= 0
               ? 0
               : static_cast<std::uint64_t>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

std::uint64_t ms_since(Clock::time_point start) {
    return whole_ms(Clock::now() - start);
}

// Times are measured at different moments and rounded, so a part can exceed its whole; 5 - 7 gives
// 0 here instead of wrapping to a huge number.
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// The encoding is made only to learn whether it fits and is then dropped. Checking here turns an
// oversized request into a preparation failure, before a worker is started for it.
std::expected<void, ApplicationError> check_prepared(const PreparedRequest& prepared) {
    if (prepared.request.source.size() > analysis_source_limit_bytes) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, "Prepared source exceeds 512 KiB."));
    }
    auto encoded = encode_result_within_limit(to_json(prepared.request), worker_request_limit);
    if (!encoded) {
        return std::unexpected(std::move(encoded.error()));
    }
    return {};
}

// Shared between the waiting session and the spawned step. Each holds a reference, so a step that
// ends after the race was decided still has somewhere to put its result.
struct PreparationRace {
    Notifier changed;
    std::optional<Prepared> result;
    asio::cancellation_signal stop;
};

// The preparation step against its deadline and the job's cancellation; its
// child token reads as cancelled once the race is over.
Task<Prepared> run_preparation(JobRequest& request, const JobHandles& job) {
    if (job.token.cancel_state()) {
        co_return std::unexpected(job_cancelled_error());
    }
    const JobToken child = JobToken::child(job.token);
    PreparationStep step = std::move(request.preparation);
    // A moved-from callable is not certain to be empty, so it is cleared explicitly; the step can
    // run only once.
    request.preparation = nullptr;
    auto race = std::make_shared<PreparationRace>();
    auto executor = co_await asio::this_coro::executor;
    // The lambda itself is handed over rather than its coroutine, so its captures live as long as
    // the coroutine does. Binding the slot lets the session stop the step through race->stop.
    asio::co_spawn(
        executor,
        [race, step = std::move(step), child]() -> Task<void> {
            Prepared prepared = co_await step(child);
            race->result.emplace(std::move(prepared));
            race->changed.notify_all();
        },
        asio::bind_cancellation_slot(race->stop.slot(), asio::detached));
    const auto deadline = Clock::now() + preparation_deadline;
    // Starts as the cancelled outcome, so the cancellation branch below only has to leave the
    // loop.
    Prepared outcome = std::unexpected(job_cancelled_error());
    while (true) {
        // Taken before the result is looked at, so a step finishing between the check and the wait
        // shows up as a changed generation. The result is also checked before cancellation and
        // deadline: a step that has finished wins even if either came at the same moment.
        const auto seen = race->changed.generation();
        if (race->result) {
            outcome = std::move(*race->result);
            break;
        }
        if (job.token.cancel_state()) {
            break;
        }
        if (Clock::now() >= deadline) {
            outcome = std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, "Preparation exceeded its 15-second deadline. Retry the request.",
                ipc_retry_after_ms));
            break;
        }
        // Wakes after at most 25 ms to look at the job's token again, and sooner if the deadline
        // is nearer.
        co_await race->changed.wait(seen,
                                    std::min(deadline, Clock::now() + preparation_watch_step));
    }
    child.cancel();
    // A step still running ends with the race: what it waits on is cancelled,
    // so what it holds (a pending capture ticket, its staging) goes now, not
    // whenever the step would next have looked at its token.
    if (!race->result) {
        race->stop.emit(asio::cancellation_type::all);
    }
    if (outcome) {
        if (auto checked = check_prepared(*outcome); !checked) {
            co_return std::unexpected(std::move(checked.error()));
        }
    }
    co_return outcome;
}

// Without a worker argument the outcome carries none, so the caller has nothing to reuse.
SessionOutcome failed(ApplicationError error, std::optional<WorkerProcess> worker = {}) {
    return SessionOutcome{AnalysisResult::failure(std::move(error)), std::move(worker)};
}

// Does nothing when there is no worker. The reset is needed because an optional still counts as
// filled after its content has been moved out.
void retire(std::optional<WorkerProcess>& worker) {
    if (worker) {
        terminate_worker(std::move(*worker));
        worker.reset();
    }
}

}  // namespace

// Adds the wait before the session to the waits during the job. The sum is formed before rounding,
// so 0.6 ms and 0.6 ms give 1, not 0. Negative parts count as zero, and a sum that would overflow
// gives the largest value.
std::uint64_t session_deferred_ms(std::chrono::nanoseconds gate,
                                  std::chrono::nanoseconds worker_growth) {
    const auto none = std::chrono::nanoseconds(0);
    const auto waited = std::max(gate, none);
    const auto grown = std::max(worker_growth, none);
    if (waited > std::chrono::nanoseconds::max() - grown) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return whole_ms(waited + grown);
}

Task<SessionOutcome> run_worker_session(SessionInput input) {
    const auto t0 = Clock::now();
    auto gate = co_await wait_for_assistant_gate(input.job);
    if (!gate) {
        // The worker has not been touched yet, so it goes back for the next job.
        co_return failed(std::move(gate.error()), std::move(input.worker));
    }
    // Preparation is timed from here, so time spent at the gate does not count towards it.
    const auto t1 = Clock::now();
    if (input.request.preparation) {
        // The old worker is ended before the step runs, so a prepared job gets a newly spawned one
        // below.
        retire(input.worker);
        auto prepared = co_await run_preparation(input.request, input.job);
        if (!prepared) {
            SessionOutcome outcome = failed(std::move(prepared.error()));
            outcome.result.preparation_ms = ms_since(t1);
            co_return outcome;
        }
        input.request.request = std::move(prepared->request);
        input.request.reserve_sources = prepared->reserve_sources;
        input.request.attachment = std::move(prepared->attachment);
    }
    const std::uint64_t preparation_ms = ms_since(t1);
    // A worker that ended between jobs (it exited, or sat idle long enough to
    // end itself), or one whose exit cannot be told, is replaced before the job
    // begins. Once begun, the job is never sent again: execution rewrites its
    // request in place.
    if (input.worker && input.worker->may_have_exited(Clock::now()).value_or(true)) {
        retire(input.worker);
    }
    if (!input.worker) {
        auto executor = co_await asio::this_coro::executor;
        auto spawned = spawn_analysis_worker(executor, input.worker_program);
        if (!spawned) {
            SessionOutcome outcome = failed(std::move(spawned.error()));
            outcome.result.execution_ms = ms_since(t0);
            co_return outcome;
        }
        input.worker.emplace(std::move(*spawned));
    }
    // A reused worker brings deferred time from earlier jobs; its starting value is kept so that
    // only the growth during this job is charged.
    ExecutionTimes times{.prior_preparation_ms = preparation_ms,
                         .worker_deferred_at_start = input.worker->deferred};
    ExecutionResult executed =
        co_await execute_analysis_job(input.request, *input.worker, input.job, times);
    const std::uint64_t deferred_ms =
        session_deferred_ms(*gate, input.worker->deferred - times.worker_deferred_at_start);
    if (executed) {
        AnalysisResult result = std::move(*executed);
        result.execution_ms = saturating_add(result.execution_ms, times.extra_execution_ms);
        result.preparation_ms = times.preparation_ms;
        result.deferred_ms = deferred_ms;
        co_return SessionOutcome{std::move(result), std::move(input.worker)};
    }
    // On failure the times are split from the total. With total 1000, deferred 100 and extra
    // execution 50, a preparation still open gets 1000 - 100 - 50 = 850 and execution 50. If it
    // had closed at 300, execution gets 1000 - 300 - 100 = 600.
    const std::uint64_t total = ms_since(t0);
    const std::uint64_t prepared_ms =
        times.preparation_closed
            ? times.preparation_ms
            : saturating_sub(saturating_sub(total, deferred_ms), times.extra_execution_ms);
    // After a failed execution the state of the exchange with the worker is unknown to the next
    // job, so the worker is not handed back.
    retire(input.worker);
    SessionOutcome outcome = failed(std::move(executed.error()));
    outcome.result.execution_ms = saturating_sub(saturating_sub(total, prepared_ms), deferred_ms);
    outcome.result.preparation_ms = prepared_ms;
    outcome.result.deferred_ms = deferred_ms;
    co_return outcome;
}

}  // namespace kelvanor::application
