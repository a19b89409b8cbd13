// The job service's task: the only writer of the job, pending and hook tables,
// the scheduler and the idle worker. It wakes on admissions, on the outcome of
// the running job and, while anything is queued, retained or idle, every
// 25 ms; after each wake-up it cancels, retires, starts and expires jobs in a
// fixed order and republishes its tables.
#include <deque>

#include "service_core.hpp"

namespace kelvanor::application {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds tick{25};

// Rounds down: 1.9 ms gives 1. Zero and negative durations give 0.
std::uint64_t whole_ms(Clock::duration duration) {
    return duration.count() <= 0
               ? 0
               : static_cast<std::uint64_t>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

// The tables are touched only from this one coroutine and need no lock; others see the published
// copies, and sessions report back through the completions queue. A job has a row in jobs_ from
// admission until it expires, in pending_ and timings_ until it finishes, and in retention_ from
// then on.
class ServiceTask {
  public:
    explicit ServiceTask(std::shared_ptr<ServiceCore> core) : core_(std::move(core)) {}

    Task<void> run() {
        while (true) {
            // Read before the queues are drained, so that an admission or completion arriving
            // during this pass ends the wait below immediately.
            const auto seen = core_->wake.generation();
            while (auto admission = core_->admissions.try_pop()) {
                admit(std::move(*admission));
            }
            // The queue must be closed and also empty, so admissions already queued are still
            // answered. Running jobs do not hold the loop open; they are cancelled after it.
            if (core_->admissions.is_closed() && core_->admissions.size() == 0) {
                break;
            }
            // Completions come before housekeeping, so the scheduler is cleared of the finished
            // job before the same pass looks for the next one.
            while (auto completion = core_->completions.try_pop()) {
                complete(std::move(*completion));
            }
            housekeep();
            // The tick is needed because a token cancelled by its holder, a retained job's expiry
            // and an ageing idle worker send no notification. With none of these to watch, the
            // task sleeps until it is woken.
            const auto deadline = ticking() ? Clock::now() + tick : Clock::time_point::max();
            co_await core_->wake.wait(seen, deadline);
        }
        scheduler_.cancel_all();
        if (idle_worker_) {
            terminate_worker(std::move(*idle_worker_));
        }
    }

  private:
    struct Timing {
        Clock::time_point admitted;
        std::optional<Clock::time_point> started;
    };

    bool ticking() const { return !pending_.empty() || !retention_.empty() || idle_worker_; }

    void admit(Admission admission) {
        auto reply = admission.reply.lock();
        if (!reply) {
            return;  // the submitter stopped waiting: nothing is recorded
        }
        if (!admission.client.is_nil() && !core_->tracker->assistant_admitted()) {
            reply->deliver(std::unexpected(
                ApplicationError::make(ErrorCode::disabled, "Assistant access is disabled.")));
            return;
        }
        auto request = std::make_shared<JobRequest>(std::move(admission.request));
        const JobToken token = request->token;
        // The hook is kept apart from the request, which goes on to the session. If the scheduler
        // refuses the job, the hook is dropped without being called.
        CompletionHook hook = std::move(request->completion_hook);
        auto queued =
            scheduler_.enqueue(admission.client, WorkItem{.request = {}, .job = request}, token);
        if (!queued) {
            reply->deliver(std::unexpected(std::move(queued.error())));
            return;
        }
        const Uuid id = queued->id;
        if (hook) {
            hooks_.emplace(id, std::move(hook));
        }
        jobs_[id] = JobEntry{.status = {.id = id}, .result = nullptr, .gated = false};
        pending_[id] = PendingJob{.client = admission.client, .token = token};
        timings_[id] = Timing{.admitted = Clock::now(), .started = std::nullopt};
        // Published before the reply, so a submitter that looks its id up at once finds it;
        // AnalysisService::run treats a missing row as an expired result.
        publish();
        reply->deliver(id);
        // A count of 1 means that only the local pointer is left. The flag lets the next
        // housekeeping drop the job before it can start.
        if (reply.use_count() == 1) {
            token.cancel();  // the submitter went away meanwhile
        }
    }

    void complete(Completion completion) {
        AnalysisResult result = std::move(completion.result);
        const auto pending = pending_.find(completion.job);
        // A set cancel flag overrides even a successful result. This has to come before the hook,
        // so that the hook and the table see the same outcome.
        if (pending != pending_.end() && pending->second.token.cancel_state()) {
            result.value.reset();
            result.error = ApplicationError::make(
                ErrorCode::cancelled, "The job was cancelled or its authorization changed.");
        }
        // Extracting the hook ensures that it runs at most once. It is called before the result is
        // moved into the table, and so before the outcome is published.
        if (auto hook = hooks_.extract(completion.job)) {
            hook.mapped()(completion.job, result);
        }
        if (completion.worker) {
            if (idle_worker_) {
                terminate_worker(std::move(*idle_worker_));
            }
            idle_worker_ = std::move(completion.worker);
        }
        scheduler_.clear_current();
        if (auto row = jobs_.find(completion.job); row != jobs_.end()) {
            JobEntry& entry = row->second;
            entry.status.execution_ms = result.execution_ms;
            entry.status.state = !result.error                                ? JobState::completed
                                 : result.error->code == ErrorCode::cancelled ? JobState::cancelled
                                                                              : JobState::failed;
            // Must be measured before the next line moves the result away.
            entry.gated = !result.fits_within(gated_result_bytes);
            entry.result = std::make_shared<const AnalysisResult>(std::move(result));
        }
        finish(completion.job);
    }

    // Rows are appended as jobs finish, so the front of retention_ is the oldest;
    // expire_retained_jobs depends on that order.
    void finish(const Uuid& id) {
        pending_.erase(id);
        timings_.erase(id);
        retention_.emplace_back(Clock::now(), id);
    }

    // The order matters. Flags are set first so that the drop sees them, cancelled jobs are
    // dropped before one could be started, and a worker past reuse is retired before it could be
    // handed to a new job. Publishing comes last, so readers get the result of the whole pass.
    void housekeep() {
        const bool access = core_->tracker->assistant_admitted();
        if (!access) {
            for (auto& [id, pending] : pending_) {
                if (!pending.client.is_nil()) {
                    pending.token.cancel();
                }
            }
        }
        drop_cancelled_waiting_jobs();
        retire_idle_worker(access);
        start_next_job();
        refresh_waiting_rows();
        expire_retained_jobs();
        publish();
    }

    void drop_cancelled_waiting_jobs() {
        // The ids are collected first because finish erases from pending_, which would invalidate
        // the iterator of the loop over it.
        std::vector<Uuid> cancelled;
        for (const auto& [id, pending] : pending_) {
            // A running job is left alone: its session has to end first, and complete then records
            // the cancellation. A job dropped here loses its hook uncalled.
            if (pending.token.cancel_state() && jobs_[id].status.state != JobState::running) {
                cancelled.push_back(id);
            }
        }
        for (const Uuid& id : cancelled) {
            jobs_[id].status.state = JobState::cancelled;
            hooks_.erase(id);
            finish(id);
        }
        scheduler_.purge_cancelled();
    }

    void retire_idle_worker(bool access) {
        if (idle_worker_ && (!access || !idle_worker_->reusable(Clock::now()))) {
            terminate_worker(std::move(*idle_worker_));
            idle_worker_.reset();
        }
    }

    void start_next_job() {
        auto next = scheduler_.next();
        if (!next) {
            return;
        }
        const Uuid id = next->id;
        const auto now = Clock::now();
        Timing& timing = timings_[id];
        timing.started = now;
        JobEntry& entry = jobs_[id];
        entry.status.state = JobState::running;
        entry.status.queue_ms = whole_ms(now - timing.admitted);
        entry.status.execution_ms = 0;
        SessionInput input{.worker = std::move(idle_worker_),
                           .worker_program = core_->worker_program,
                           .request = std::move(*next->work.job),
                           .job = JobHandles{.tracker = core_->tracker,
                                             .token = next->token,
                                             .application_job = next->client.is_nil()}};
        // Moving from an optional leaves it engaged with a moved-from worker. Without the reset,
        // the next pass would treat that husk as an idle worker.
        idle_worker_.reset();
        auto core = core_;
        // The callback captures the core and not `this`, because run does not wait for sessions
        // and the task object may be gone when one ends.
        asio::co_spawn(
            core_->executor, run_worker_session(std::move(input)),
            [core, id](std::exception_ptr failure, SessionOutcome outcome) {
                // A session that threw is turned into a failed result without a worker, so
                // complete still runs, clears the scheduler and gives waiting callers an answer.
                if (failure) {
                    outcome = SessionOutcome{crashed_session(failure), std::nullopt};
                }
                Completion completion{id, std::move(outcome.result), std::move(outcome.worker)};
                core->completions.try_push(completion);
                core->wake.notify_all();
            });
    }

    static AnalysisResult crashed_session(std::exception_ptr failure) {
        std::string text = "unknown failure";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            text = error.what();
        } catch (...) {
        }
        return AnalysisResult::failure(ApplicationError::make(
            ErrorCode::worker_failed, "The analysis job failed unexpectedly: " + text));
    }

    // Only queued rows keep counting; once a job starts, its queue_ms stays at the value
    // start_next_job stored.
    void refresh_waiting_rows() {
        const auto now = Clock::now();
        for (const auto& [id, timing] : timings_) {
            JobEntry& entry = jobs_[id];
            if (entry.status.state == JobState::queued) {
                entry.status.queue_ms = whole_ms(now - timing.admitted);
                entry.status.execution_ms = 0;
            }
        }
    }

    void expire_retained_jobs() {
        const auto now = Clock::now();
        while (!retention_.empty()) {
            const auto& [finished, id] = retention_.front();
            // The oldest row goes if it is past its retention time or if there are too many rows:
            // two over the limit drops the two oldest, however recent. `id` refers into the deque,
            // so the job is erased before the pop.
            if (now - finished <= job_retention && retention_.size() <= retained_jobs_limit) {
                break;
            }
            jobs_.erase(id);
            retention_.pop_front();
        }
    }

    void publish() {
        auto jobs = std::make_shared<JobTable>(jobs_);
        // The deferred state exists only in the published copy. jobs_ keeps the job as running,
        // which drop_cancelled_waiting_jobs relies on to leave it alone.
        for (auto& [id, entry] : *jobs) {
            const auto pending = pending_.find(id);
            if (entry.status.state == JobState::running && pending != pending_.end() &&
                pending->second.token.deferred()) {
                entry.status.state = JobState::deferred_for_interaction;
            }
        }
        core_->published_jobs.store(std::move(jobs));
        core_->published_pending.store(std::make_shared<const PendingTable>(pending_));
        // Notified after both stores, so a woken waiter finds the new tables.
        core_->changed.notify_all();
    }

    std::shared_ptr<ServiceCore> core_;
    JobScheduler scheduler_;
    JobTable jobs_;
    PendingTable pending_;
    std::map<Uuid, Timing> timings_;
    std::map<Uuid, CompletionHook> hooks_;
    std::deque<std::pair<Clock::time_point, Uuid>> retention_;
    std::optional<WorkerProcess> idle_worker_;
};

}  // namespace

Task<void> run_analysis_service(std::shared_ptr<ServiceCore> core) {
    ServiceTask task(std::move(core));
    co_await task.run();
}

}  // namespace kelvanor::application
