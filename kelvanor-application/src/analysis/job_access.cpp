// Reading, waiting for, cancelling and running analysis jobs to the end. None
// of these talks to the service task: they read the tables it republishes,
// wait on its change notification and set cancel flags it acts on.
#include "kelvanor-application/analysis/analysis_service.hpp"
#include "service_core.hpp"

namespace kelvanor::application {
namespace {

using Clock = std::chrono::steady_clock;
using SharedResult = std::shared_ptr<const AnalysisResult>;

constexpr std::chrono::milliseconds wait_limit{10'000};

// Every other state counts as unfinished, including deferred_for_interaction, which is shown for a
// job that is still running.
bool is_terminal(JobState state) {
    return state == JobState::completed || state == JobState::cancelled ||
           state == JobState::failed;
}

// The details carry the job's state, so a caller can learn that the job has ended although its
// result is withheld.
ApplicationError gated_refusal(const JobEntry& entry) {
    ApplicationError error = ApplicationError::retry_later(
        ErrorCode::busy,
        "The retained result is unavailable while assistant access is disabled. Keep this job "
        "id; inspect with include_result=false for status, or wait for the same job again.",
        ipc_retry_after_ms);
    error.details["job"] = entry.status.id.to_string();
    error.details["state"] = std::string(job_state_name(entry.status.state));
    error.details["reason"] = "assistant_access_disabled";
    return error;
}

// The pointer leads into the table itself, so the caller must keep the table's shared_ptr alive
// for as long as it uses the entry.
const JobEntry* find_job(const JobTable& table, const Uuid& id) {
    const auto found = table.find(id);
    return found == table.end() ? nullptr : &found->second;
}

// Sets the job's cancel flag unless disarmed: a run that ends without a
// result, or whose caller stops waiting, cancels its job. The token is the
// job's own, so only its owner's job is ever cancelled.
class JobCancelGuard {
  public:
    explicit JobCancelGuard(JobToken token) : token_(std::move(token)) {}
    ~JobCancelGuard() {
        if (armed_) {
            token_.cancel();
        }
    }
    // A copy would cancel the job from its own destructor even after the original had been
    // disarmed.
    JobCancelGuard(const JobCancelGuard&) = delete;
    JobCancelGuard& operator=(const JobCancelGuard&) = delete;
    void disarm() { armed_ = false; }

  private:
    JobToken token_;
    bool armed_ = true;
};

}  // namespace

Outcome job_result_view(const JobEntry& entry, const Responsiveness& tracker, bool include_result) {
    Json view = Json::object();
    view["status"] = to_json(entry.status);
    if (!include_result) {
        // Status is never refused: result_available tells a caller who left the result out whether
        // there is one to ask for.
        view["result"] = nullptr;
        view["result_available"] = entry.result != nullptr;
        view["result_delivery"] = "omitted";
        return view;
    }
    // Both conditions are needed: a result small enough not to be gated is delivered even while
    // the tracker reports a block.
    if (entry.gated && tracker.analysis_block_reason()) {
        return std::unexpected(gated_refusal(entry));
    }
    view["result"] = entry.result ? to_json(*entry.result) : Json(nullptr);
    return view;
}

Outcome AnalysisService::inspect(const Uuid& job, bool include_result) const {
    const auto table = state_->core->published_jobs.load();
    const JobEntry* entry = find_job(*table, job);
    if (entry == nullptr) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::not_found, "Job is unknown or its retained result expired."));
    }
    return job_result_view(*entry, *state_->core->tracker, include_result);
}

// Also false for an unknown or expired id, so false does not mean that the job succeeded.
bool AnalysisService::job_is_pending(const Uuid& job) const {
    const auto table = state_->core->published_jobs.load();
    const JobEntry* entry = find_job(*table, job);
    return entry != nullptr && !is_terminal(entry->status.state);
}

Outcome AnalysisService::cancel(const Uuid& client, const Uuid& job) const {
    const auto pending = state_->core->published_pending.load();
    const auto found = pending->find(job);
    // Only unfinished jobs are in this table. A finished job gets not_found here even while
    // inspect can still return its result.
    if (found == pending->end()) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::not_found, "No pending job with this identity."));
    }
    if (found->second.client != client) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      "A client can cancel only its own jobs."));
    }
    // This only sets a flag; the service task does the cancelling. The notification makes it look
    // now instead of at its next tick.
    found->second.token.cancel();
    state_->core->wake.notify_all();
    Json reply = Json::object();
    reply["id"] = job.to_string();
    reply["cancellation_requested"] = true;
    return reply;
}

Task<Outcome> AnalysisService::wait_for(Uuid job, std::chrono::milliseconds timeout,
                                        bool include_result) const {
    if (timeout > wait_limit) {
        co_return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                         "Job waits are limited to 10 seconds."));
    }
    const auto deadline = Clock::now() + timeout;
    ServiceCore& core = *state_->core;
    while (true) {
        // The generation must be read before the table. A publication that lands between the two
        // then ends the wait below at once; in the opposite order it could be slept through.
        const auto seen = core.changed.generation();
        const auto table = core.published_jobs.load();
        const JobEntry* entry = find_job(*table, job);
        if (entry == nullptr) {
            co_return std::unexpected(
                ApplicationError::make(ErrorCode::not_found, "Job is unknown or expired."));
        }
        // A finished job whose gated result is blocked does not end the wait, since access may
        // return before the deadline. If it does not, the inspect call below gives the refusal.
        const bool deliverable =
            !include_result || !entry->gated || !core.tracker->analysis_block_reason();
        if (is_terminal(entry->status.state) && deliverable) {
            co_return job_result_view(*entry, *core.tracker, include_result);
        }
        // A failed wait ends the call only if the deadline has really passed; otherwise the table
        // is read again. With a timeout of zero the table is looked at once, and an unfinished job
        // is answered with its current status, not with an error.
        if (Clock::now() >= deadline || !co_await core.changed.wait(seen, deadline)) {
            if (Clock::now() >= deadline) {
                co_return inspect(job, include_result);
            }
        }
    }
}

Task<std::expected<SharedResult, ApplicationError>> AnalysisService::run(JobRequest request,
                                                                         Uuid client) const {
    // The token is copied before the request is moved away, and the guard is armed before the
    // first suspension. A refused admission or a coroutine destroyed while waiting therefore
    // cancels the job too.
    const JobToken token = request.token;
    JobCancelGuard guard(token);
    auto id = co_await admit(std::move(request), client);
    if (!id) {
        co_return std::unexpected(std::move(id.error()));
    }
    ServiceCore& core = *state_->core;
    while (true) {
        const auto seen = core.changed.generation();
        if (token.cancel_state()) {
            co_return std::unexpected(
                ApplicationError::make(ErrorCode::cancelled, "Analysis cancelled."));
        }
        const auto table = core.published_jobs.load();
        const JobEntry* entry = find_job(*table, *id);
        if (entry == nullptr) {
            co_return std::unexpected(
                ApplicationError::make(ErrorCode::cancelled, "Analysis result expired."));
        }
        // A result may itself hold an error: a failed job is returned here as a value, and the
        // caller has to look inside it. The guard is disarmed because the job has already ended.
        if (entry->result) {
            guard.disarm();
            co_return entry->result;
        }
        // Reached by a job that was cancelled while still queued, which never gets a result. A job
        // that had started ends with a result and is handled above.
        if (entry->status.state == JobState::cancelled) {
            co_return std::unexpected(
                ApplicationError::make(ErrorCode::cancelled, "Analysis cancelled."));
        }
        // No deadline is needed, since the service task republishes on every tick while a job is
        // pending. The token check above relies on this too, as setting a cancel flag does not by
        // itself wake this wait.
        co_await core.changed.wait(seen, Clock::time_point::max());
    }
}

Task<std::expected<SharedResult, ApplicationError>> AnalysisService::run_for_client(
    Uuid client, JobToken token, JobRequest request) const {
    // The nil identity marks the application's own jobs, which the service task admits and keeps
    // running without assistant access. A client must not run under it.
    if (client.is_nil()) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, "Reserved client identity."));
    }
    if (auto running = ensure_job_not_cancelled(token); !running) {
        co_return std::unexpected(std::move(running.error()));
    }
    // Replaces whatever token the request carried, so that cancelling the caller's token reaches
    // the job.
    request.token = std::move(token);
    co_return co_await run(std::move(request), client);
}

}  // namespace kelvanor::application
