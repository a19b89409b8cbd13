/*
 * Tracks long-running commands from submission to a retained result. The registry holds the jobs
 * under a mutex, while progress, completion time and the commit gate are atomics that are touched
 * without that lock. A job is submitted, marked started, charged for its UI steps and completed;
 * its visible state is derived on request and not stored. The commit gate decides the race between
 * committing and cancelling, since both try to move it away from open and one succeeds. Completed
 * jobs leave by age on submit or find, and by count on submit.
 */
#include "kelvanor-application/command_jobs/command_jobs.hpp"

#include <algorithm>
#include <vector>

namespace kelvanor::application {
namespace {

using Clock = std::chrono::steady_clock;

// Clamping matters because a negative difference cast to unsigned would become a huge time.
std::uint64_t micros_since(Clock::time_point start, Clock::time_point now) {
    if (now <= start) {
        return 0;
    }
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now - start).count());
}

bool is_completed(const CommandJob& job) {
    return job.completed_after_us.load() != 0;
}

ApplicationError job_not_found() {
    return ApplicationError::make(ErrorCode::not_found, "Command job expired or was not found.");
}

std::string_view derived_state(const CommandJob& job, const Responsiveness& tracker) {
    // The order of the tests sets precedence: an outcome beats a cancel request, which beats the
    // queue and dialog states. An outcome with the disabled code is reported as cancelled, not
    // failed.
    if (const auto outcome = job.outcome->get()) {
        if (*outcome) {
            return "completed";
        }
        const ErrorCode code = outcome->error().code;
        return code == ErrorCode::cancelled || code == ErrorCode::disabled ? "cancelled" : "failed";
    }
    if (job.commit_gate->load() == gate_cancel_requested) {
        return "cancelling";
    }
    if (!job.timing->started.load()) {
        return "queued";
    }
    if (job.timing->waiting_for_dialog.load()) {
        return "waiting_for_dialog";
    }
    const std::uint64_t now = tracker.now_us();
    const std::uint64_t last = tracker.last_interaction_us.load();
    // The clock is read before the last interaction, so that stamp can be newer; the gap is then
    // taken as 0 rather than wrapping. Deferral also needs a cost estimate above the budget and UI
    // work that is actually waiting.
    const bool interacting = (now > last ? now - last : 0) < interaction_window_us;
    if (interacting && tracker.ui_cost_estimate_us.load() > interactive_step_budget_us &&
        tracker.ui_waiting_since_us.load() != 0) {
        return "deferred_for_interaction";
    }
    return "running";
}

}  // namespace

bool is_cancel_requested(const CommitGate& gate) {
    return gate.load() == gate_cancel_requested;
}

bool try_begin_commit(CommitGate& gate) {
    // A false result means that a cancel request or an earlier commit already took the gate.
    std::uint8_t expected = gate_open;
    return gate.compare_exchange_strong(expected, gate_committing);
}

// The caller holds mutex_. Completion time is stored as an offset from creation, so the age is a
// difference of two offsets: a job finished 5 s after creation is dropped once 65 s have passed
// since creation. Unfinished jobs are never dropped here.
void CommandJobRegistry::expire_locked(Clock::time_point now) {
    std::erase_if(jobs_, [now](const auto& entry) {
        const CommandJob& job = *entry.second;
        const std::uint64_t completed = job.completed_after_us.load();
        if (completed == 0) {
            return false;
        }
        const std::uint64_t since_creation = micros_since(job.timing->created, now);
        const std::uint64_t since_completion =
            since_creation > completed ? since_creation - completed : 0;
        return since_completion >= 60'000'000;
    });
}

std::expected<CommandJobRef, ApplicationError> CommandJobRegistry::submit(
    const Uuid& client, std::string_view feature, std::string_view operation,
    std::optional<Uuid> target, std::shared_ptr<CommitGate> gate) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    expire_locked(now);
    // Ids are collected first because erasing inside the range loop would invalidate its iterator.
    // The pairs sort by creation time, not completion time, so with 3 jobs too many the 3 created
    // earliest go.
    std::vector<std::pair<Clock::time_point, Uuid>> completed;
    std::size_t pending = 0;
    std::size_t pending_of_client = 0;
    for (const auto& [id, job] : jobs_) {
        if (is_completed(*job)) {
            completed.emplace_back(job->timing->created, id);
        } else {
            ++pending;
            pending_of_client += job->client == client ? 1 : 0;
        }
    }
    if (completed.size() > completed_jobs_kept) {
        std::sort(completed.begin(), completed.end());
        for (std::size_t i = 0; i < completed.size() - completed_jobs_kept; ++i) {
            jobs_.erase(completed[i].second);
        }
    }
    // Checked after the cleanup and before insertion, so pending jobs can reach a limit but not
    // pass it. Finished jobs do not count.
    if (pending >= pending_jobs_limit || pending_of_client >= pending_jobs_per_client_limit) {
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy,
            "Too many workspace commands are queued. Wait for earlier commands with "
            "commands__wait_for_job before submitting more.",
            ipc_retry_after_ms));
    }
    auto job = std::make_shared<CommandJob>();
    job->feature = std::string(feature);
    job->operation = std::string(operation);
    job->commit_gate = std::move(gate);
    job->timing = std::make_shared<CommandJobTiming>();
    job->outcome = std::make_shared<OutcomeCell>();
    job->id = Uuid::random_v4();
    job->client = client;
    job->target = target;
    jobs_.emplace(job->id, job);
    return job;
}

std::expected<CommandJobRef, ApplicationError> CommandJobRegistry::find(const Uuid& id) {
    std::lock_guard lock(mutex_);
    expire_locked(Clock::now());
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) {
        return std::unexpected(job_not_found());
    }
    // The returned shared pointer keeps the job alive after the registry lets go of it.
    return found->second;
}

std::expected<Json, ApplicationError> CommandJobRegistry::cancel(const Uuid& id,
                                                                 const Uuid& client) {
    auto job = find(id);
    if (!job) {
        return std::unexpected(job.error());
    }
    if ((*job)->client != client) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::invalid_arguments, "A client can cancel only its own commands."));
    }
    bool requested = false;
    if (!(*job)->outcome->has_value()) {
        // The request is true only for the call that moves the gate from open; once committing has
        // begun, the exchange fails and the gate stays as it is.
        std::uint8_t expected = gate_open;
        requested = (*job)->commit_gate->compare_exchange_strong(expected, gate_cancel_requested);
    }
    Json answer = Json::object();
    answer["id"] = id.to_string();
    answer["cancellation_requested"] = requested;
    answer["already_committing_or_finished"] = !requested;
    return answer;
}

std::uint64_t CommandJobRegistry::queued_ahead(const CommandJob& job) {
    if (job.outcome->has_value() || job.timing->started.load()) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    std::uint64_t ahead = 0;
    for (const auto& [id, other] : jobs_) {
        // Started but unfinished jobs count as well, and so do jobs with an equal creation time.
        // The job itself is skipped by id.
        if (id != job.id && !is_completed(*other) &&
            other->timing->created <= job.timing->created) {
            ++ahead;
        }
    }
    return ahead;
}

std::expected<CommandJobRef, ApplicationError> submit_command_job(
    CommandJobRegistry& registry, const Uuid& client, std::string_view feature,
    std::string_view operation, std::optional<Uuid> target, std::shared_ptr<CommitGate> gate) {
    return registry.submit(client, feature, operation, target, std::move(gate));
}

void complete_command_job(CommandJob& job, Outcome outcome) {
    if (job.outcome->has_value()) {
        return;
    }
    const std::uint64_t elapsed = micros_since(job.timing->created, Clock::now());
    // The time is stored before the outcome, so a reader that sees an outcome also finds the
    // completion time. The minimum of 1 is needed because 0 means unfinished.
    job.completed_after_us.store(std::max<std::uint64_t>(elapsed, 1));
    job.outcome->set(std::move(outcome));
}

std::expected<CommandJobRef, ApplicationError> find_command_job(CommandJobRegistry& registry,
                                                                const Uuid& id) {
    return registry.find(id);
}

std::expected<Json, ApplicationError> cancel_command_job(CommandJobRegistry& registry,
                                                         const Uuid& id, const Uuid& client) {
    return registry.cancel(id, client);
}

Json command_job_status(CommandJobRegistry& registry, CommandJob& job,
                        const Responsiveness& tracker) {
    // Read before the completion time to match the order in complete_command_job. From completion
    // on, elapsed time is frozen.
    const auto outcome = job.outcome->get();
    const std::uint64_t completed = job.completed_after_us.load();
    const std::uint64_t elapsed_us =
        completed != 0 ? completed : micros_since(job.timing->created, Clock::now());
    const std::uint64_t queue_us = job.timing->queue_us.load();
    const std::uint64_t preparation_us = job.timing->preparation_us.load();
    const std::uint64_t commit_us = job.timing->commit_us.load();
    Json status = Json::object();
    status["id"] = job.id.to_string();
    status["state"] = std::string(derived_state(job, tracker));
    status["feature"] = job.feature;
    status["operation"] = job.operation;
    status["target"] = job.target ? Json(job.target->to_string()) : Json(nullptr);
    status["elapsed_ms"] = elapsed_us / 1000;
    status["queue_ms"] = queue_us != 0 ? queue_us / 1000 : elapsed_us / 1000;
    status["ui_execution_us"] = preparation_us + commit_us;
    status["preparation_steps"] = job.timing->preparation_steps.load();
    status["preparation_us"] = preparation_us;
    status["commit_us"] = commit_us;
    status["result"] = outcome && *outcome ? **outcome : Json(nullptr);
    status["error"] = outcome && !*outcome ? to_json(outcome->error()) : Json(nullptr);
    status["retry_after_ms"] = job_status_retry_after_ms;
    status["queued_ahead"] = registry.queued_ahead(job);
    return status;
}

void mark_command_started(CommandJobTiming& timing) {
    timing.started.store(true);
}

void set_waiting_for_dialog(CommandJobTiming& timing, bool waiting) {
    timing.waiting_for_dialog.store(waiting);
}

void record_command_ui_step(CommandJobTiming& timing, std::chrono::nanoseconds duration,
                            bool preparation_step) {
    // The first recorded step fixes the queue time, since the exchange succeeds only from 0; the
    // minimum of 1 keeps a very fast start from looking unset. Until then, the status reports the
    // whole elapsed time as queueing.
    std::uint64_t unset = 0;
    const std::uint64_t queued =
        std::max<std::uint64_t>(micros_since(timing.created, Clock::now()), 1);
    timing.queue_us.compare_exchange_strong(unset, queued);
    const std::uint64_t micros =
        duration.count() < 0 ? 0 : static_cast<std::uint64_t>(duration.count()) / 1000;
    if (preparation_step) {
        timing.preparation_steps.fetch_add(1);
        timing.preparation_us.fetch_add(micros);
    } else {
        timing.commit_us.fetch_add(micros);
    }
}

CommandCompletion::~CommandCompletion() {
    // Leaving without an outcome would keep waiters waiting until their deadline, so an internal
    // error is set in its place.
    if (job_ && !job_->outcome->has_value()) {
        complete_command_job(*job_, std::unexpected(ApplicationError::make(
                                        ErrorCode::internal, "The command failed unexpectedly.")));
    }
}

void CommandCompletion::complete(Outcome outcome) {
    complete_command_job(*job_, std::move(outcome));
}

CommitGateHandle::~CommitGateHandle() {
    if (gate_) {
        // Dropping the handle with the gate still open counts as a cancel request; a gate in the
        // committing state is left alone.
        std::uint8_t expected = gate_open;
        gate_->compare_exchange_strong(expected, gate_cancel_requested);
    }
}

}  // namespace kelvanor::application
