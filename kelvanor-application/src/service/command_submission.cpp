#include "kelvanor-application/service/command_submission.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/this_coro.hpp>

#include "kelvanor-application/service/application_service.hpp"

namespace kelvanor::application {
namespace {

using Clock = std::chrono::steady_clock;
using ResultChannel = AsyncQueue<Outcome>;

// Cancels a command that has not been claimed for its commit when the waiting
// request goes away within the answer window; disarmed once a job reply is given.
class AbandonGuard {
  public:
    explicit AbandonGuard(std::shared_ptr<CommitGate> gate) : gate_(std::move(gate)) {}
    AbandonGuard(const AbandonGuard&) = delete;
    AbandonGuard& operator=(const AbandonGuard&) = delete;
    ~AbandonGuard() {
        if (gate_) {
            std::uint8_t open = gate_open;
            gate_->compare_exchange_strong(open, gate_cancel_requested);
        }
    }
    void disarm() { gate_.reset(); }

  private:
    std::shared_ptr<CommitGate> gate_;
};

// Closes the channel however the task ends, so a waiting request never waits
// for a task that is gone.
struct ChannelCloser {
    std::shared_ptr<ResultChannel> channel;
    ~ChannelCloser() { channel->close(); }
};

// `owner` keeps the service alive while a detached task still runs.
Task<void> run_command_task(std::shared_ptr<ApplicationServiceContext> owner,
                            ApplicationServiceContext& service, CommandJobRef job,
                            AssistantCommand command, std::shared_ptr<ResultChannel> results) {
    ChannelCloser closer{results};
    // A task that ends before its command does (the service stopping under it) fails the job
    // with "The command failed unexpectedly." and closes its gate, so it can no longer commit.
    CommandCompletion completion(job);
    CommitGateHandle gate(job->commit_gate);
    Outcome result = co_await run_in_mutation_lane(service, job, std::move(command));
    completion.complete(result);
    // The request may have answered with a job reply already; the job keeps the result.
    (void)results->try_push(result);
    (void)owner;
}

Json job_reply(ApplicationServiceContext& service, CommandJob& job) {
    const Json status = command_job_status(*service.command_jobs, job, *service.tracker);
    Json reply = Json::object();
    reply["job"] = job.id.to_string();
    reply["state"] = status.value("state", Json(nullptr));
    reply["target"] = status.value("target", Json(nullptr));
    reply["queued_ahead"] = status.value("queued_ahead", Json(nullptr));
    reply["wait_tool"] = "commands__wait_for_job";
    reply["status_tool"] = "commands__job_status";
    reply["retry_after_ms"] = command_job_retry_after_ms;
    return reply;
}

}  // namespace

Task<Outcome> submit_command(ApplicationServiceContext& service, const Uuid& client,
                             std::string feature, std::string operation, std::optional<Uuid> target,
                             AssistantCommand command) {
    auto gate = std::make_shared<CommitGate>(gate_open);
    auto job = submit_command_job(*service.command_jobs, client, feature, operation, target, gate);
    if (!job) {
        co_return std::unexpected(job.error());
    }
    auto results = std::make_shared<ResultChannel>(1);
    auto executor = co_await asio::this_coro::executor;
    asio::co_spawn(executor,
                   run_command_task(service.weak_from_this().lock(), service, *job,
                                    std::move(command), results),
                   asio::detached);
    AbandonGuard guard{gate};
    auto popped = co_await results->pop(Clock::now() + command_answer_window);
    if (popped.item) {
        co_return std::move(*popped.item);
    }
    if (popped.closed) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::cancelled, "The command service closed."));
    }
    // The task may have finished just as the window closed.
    if (auto finished = (*job)->outcome->get()) {
        co_return std::move(*finished);
    }
    guard.disarm();
    co_return job_reply(service, **job);
}

}  // namespace kelvanor::application
