#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

enum class JobState : std::uint8_t {
    queued,
    deferred_for_interaction,
    running,
    completed,
    cancelled,
    failed,
};

std::string_view job_state_name(JobState state);

// A job as the analysis service reports it.
struct JobStatus {
    Uuid id;
    JobState state = JobState::queued;
    std::uint64_t queue_ms = 0;
    std::uint64_t execution_ms = 0;
};

Json to_json(const JobStatus& status);

struct JobRequest;

// What a waiting job carries: the job service's whole request, or only a
// JSON request where the scheduler is used alone.
struct WorkItem {
    Json request;
    std::shared_ptr<JobRequest> job;
};

struct ScheduledJob {
    WorkItem work;
    std::chrono::steady_clock::time_point enqueued_at;
    std::optional<std::chrono::steady_clock::time_point> started_at;
    JobToken token;
    Uuid id;
    Uuid client;
    JobState state = JobState::queued;
};

inline constexpr std::size_t queued_jobs_limit = 64;
inline constexpr std::size_t queued_jobs_per_client_limit = 16;

struct EnqueuedJob {
    Uuid id;
    JobToken token;
};

// Background jobs queued per client, served one at a time, round-robin between
// clients and first-in first-out within one. Not synchronised: its one owner
// calls it from a single task.
class JobScheduler {
  public:
    std::expected<EnqueuedJob, ApplicationError> enqueue(const Uuid& client, WorkItem work,
                                                         JobToken token);
    std::optional<ScheduledJob> next();
    void cancel_all();
    void purge_cancelled();
    // The owner clears the running job when it ends.
    void clear_current() { current_.reset(); }

    std::size_t queued() const { return queued_; }

  private:
    struct Current {
        Uuid id;
        Uuid client;
        JobToken token;
    };
    std::deque<Uuid> clients_;
    std::map<Uuid, std::deque<ScheduledJob>> queues_;
    std::size_t queued_ = 0;
    std::optional<Current> current_;
};

}  // namespace kelvanor::application
