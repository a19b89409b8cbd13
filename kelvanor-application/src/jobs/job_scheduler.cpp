/*
 * Queues jobs per client and hands them out one at a time, taking the clients in turn. queues_
 * holds the waiting jobs, clients_ the turn order and queued_ the total, and the three must change
 * together: a client stands in clients_ once, and only while its queue is nonempty. A job and the
 * caller that queued it hold copies of one token, through which the job is cancelled.
 */
#include "kelvanor-application/jobs/job_scheduler.hpp"

#include <algorithm>

#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::application {
std::string_view job_state_name(JobState state) {
    switch (state) {
        case JobState::queued:
            return "queued";
        case JobState::deferred_for_interaction:
            return "deferred_for_interaction";
        case JobState::running:
            return "running";
        case JobState::completed:
            return "completed";
        case JobState::cancelled:
            return "cancelled";
        case JobState::failed:
            return "failed";
    }
    return "queued";
}

Json to_json(const JobStatus& status) {
    Json value = Json::object();
    value["id"] = status.id.to_string();
    value["state"] = std::string(job_state_name(status.state));
    value["queue_ms"] = status.queue_ms;
    value["execution_ms"] = status.execution_ms;
    return value;
}

std::expected<EnqueuedJob, ApplicationError> JobScheduler::enqueue(const Uuid& client,
                                                                   WorkItem work, JobToken token) {
    if (token.cancel_state()) {
        return std::unexpected(job_cancelled_error());
    }
    const auto queue = queues_.find(client);
    // Checked before queues_[client] can create an entry, so a refused client leaves no empty
    // queue behind.
    if (queued_ >= queued_jobs_limit ||
        (queue != queues_.end() && queue->second.size() >= queued_jobs_per_client_limit)) {
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Analysis queue is full; wait before submitting more work.",
            ipc_retry_after_ms));
    }
    auto& jobs = queues_[client];
    // An empty queue is a new one, since next and purge_cancelled erase those they empty. Only
    // then does the client join the turn order, which keeps it from being listed twice.
    if (jobs.empty()) {
        clients_.push_back(client);
    }
    ScheduledJob job;
    job.work = std::move(work);
    job.enqueued_at = std::chrono::steady_clock::now();
    job.token = token;
    job.id = Uuid::random_v4();
    job.client = client;
    const EnqueuedJob enqueued{job.id, token};
    jobs.push_back(std::move(job));
    ++queued_;
    return enqueued;
}

// With a1 and a2 queued by one client and b1 by another, successive turns give a1, b1, a2. Nothing
// is handed out while current_ is set.
std::optional<ScheduledJob> JobScheduler::next() {
    if (current_) {
        return std::nullopt;
    }
    while (!clients_.empty()) {
        const Uuid client = clients_.front();
        clients_.pop_front();
        const auto queue = queues_.find(client);
        if (queue == queues_.end()) {
            telemetry::fail_invariant("scheduled client has a queue");
        }
        if (queue->second.empty()) {
            telemetry::fail_invariant("scheduled queue is nonempty");
        }
        ScheduledJob job = std::move(queue->second.front());
        queue->second.pop_front();
        --queued_;
        if (queue->second.empty()) {
            queues_.erase(queue);
        } else {
            clients_.push_back(client);
        }
        // A job cancelled while waiting is dropped here; it has already left its queue and the
        // count, so nothing needs undoing.
        if (job.token.cancel_state()) {
            continue;
        }
        job.started_at = std::chrono::steady_clock::now();
        job.state = JobState::running;
        current_ = Current{job.id, job.client, job.token};
        return job;
    }
    return std::nullopt;
}

// The running job is only signalled: current_ stays set, so next still hands out nothing until it
// is cleared.
void JobScheduler::cancel_all() {
    for (auto& [client, jobs] : queues_) {
        for (auto& job : jobs) {
            job.token.cancel();
        }
    }
    if (current_) {
        current_->token.cancel();
    }
    queues_.clear();
    clients_.clear();
    queued_ = 0;
}

// Recounts queued_ from the surviving jobs, then takes clients without a queue out of the turn
// order; next would fail its invariant on one left there.
void JobScheduler::purge_cancelled() {
    queued_ = 0;
    for (auto queue = queues_.begin(); queue != queues_.end();) {
        std::erase_if(queue->second,
                      [](const ScheduledJob& job) { return job.token.cancel_state(); });
        if (queue->second.empty()) {
            queue = queues_.erase(queue);
        } else {
            queued_ += queue->second.size();
            ++queue;
        }
    }
    std::erase_if(clients_, [this](const Uuid& client) { return !queues_.contains(client); });
}

}  // namespace kelvanor::application
