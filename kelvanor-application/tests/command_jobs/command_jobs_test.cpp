/*
 * Drives command jobs through their life without running a real command: the tests submit to a
 * registry, move the timing and the commit gate by hand, and complete the jobs themselves. The
 * gate settles the race between cancelling and committing, since whichever comes first shuts out
 * the other. Status reads combine the registry, the job and the responsiveness tracker, while
 * waiting goes through CommandsFeature on an io_context. The registry also limits pending jobs and
 * drops old completed ones when a new one is submitted.
 */
#include "kelvanor-application/command_jobs/command_jobs.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "kelvanor-application/command_jobs/commands_feature.hpp"
#include "support/run_task.hpp"

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;

// The feature is built from jobs and tracker, and members are initialised in the order of their
// declaration, so those two must stay above it. Each test gets its own registry, with two clients,
// a and b.
class CommandJobsTest : public ::testing::Test {
  protected:
    // Each job gets a gate of its own in the open state, so cancelling one job leaves the others
    // free to commit.
    std::expected<CommandJobRef, ApplicationError> submit(const Uuid& client) {
        return submit_command_job(*jobs, client, "history", "undo", std::nullopt,
                                  std::make_shared<CommitGate>(gate_open));
    }
    Json status(CommandJob& job) { return command_job_status(*jobs, job, *tracker); }
    Outcome background(const char* operation, Json arguments, const Uuid& client) {
        return testing::run_task(
            io, feature.run_background(operation, std::move(arguments), client, nullptr));
    }

    asio::io_context io;
    std::shared_ptr<CommandJobRegistry> jobs = std::make_shared<CommandJobRegistry>();
    std::shared_ptr<Responsiveness> tracker = Responsiveness::create();
    CommandsFeature feature{jobs, tracker};
    Uuid a = Uuid::random_v4();
    Uuid b = Uuid::random_v4();
};

// A client may have 16 pending jobs and the registry 32. Client b still gets its 16 after a is
// refused, so the first refusal comes from the limit per client.
TEST_F(CommandJobsTest, QueueLimitsPerClientAndOverall) {
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(submit(a).has_value());
    }
    auto refused = submit(a);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::busy);
    EXPECT_EQ(refused.error().retry_after_ms, 250u);
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(submit(b).has_value()) << i;
    }
    // 32 pending in all: a third client is refused too.
    EXPECT_FALSE(submit(Uuid::random_v4()).has_value());
}

// Twenty jobs from one client pass the limit of 16 because completed jobs no longer count as
// pending. The extra submission then leaves the 15 newest completed ones, 5 to 19, and drops 0 to
// 4.
TEST_F(CommandJobsTest, SubmissionKeepsTheFifteenNewestCompletedJobs) {
    std::vector<CommandJobRef> created;
    for (int i = 0; i < 20; ++i) {
        auto job = *submit(a);
        complete_command_job(*job, Json(i));
        created.push_back(job);
    }
    ASSERT_TRUE(submit(a).has_value());
    // The references in created keep the jobs alive, so their IDs can still be read after the
    // registry has dropped them.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(find_command_job(*jobs, created[i]->id).has_value(), i >= 5) << i;
    }
}

TEST_F(CommandJobsTest, StatesFollowGateStartAndOutcome) {
    auto first = *submit(a);
    auto second = *submit(a);
    EXPECT_EQ(status(*second)["state"], "queued");
    EXPECT_EQ(status(*second)["queued_ahead"], 1);
    mark_command_started(*first->timing);
    EXPECT_EQ(status(*first)["state"], "running");
    EXPECT_EQ(status(*first)["queued_ahead"], 0);
    set_waiting_for_dialog(*first->timing, true);
    EXPECT_EQ(status(*first)["state"], "waiting_for_dialog");

    auto cancel = cancel_command_job(*jobs, second->id, a);
    EXPECT_EQ(*cancel, (Json{{"id", second->id.to_string()},
                             {"cancellation_requested", true},
                             {"already_committing_or_finished", false}}));
    // Repeating a cancellation is not an error, but reports false because the gate had already
    // been moved by the first one.
    EXPECT_FALSE((*cancel_command_job(*jobs, second->id, a))["cancellation_requested"].get<bool>());
    EXPECT_EQ(status(*second)["state"], "cancelling");
    // After a cancellation the commit can no longer begin, yet the state stays "cancelling" until
    // the job is completed with the cancelled error.
    EXPECT_FALSE(try_begin_commit(*second->commit_gate));
    complete_command_job(*second, std::unexpected(ApplicationError::make(
                                      ErrorCode::cancelled, "Cancelled before commit.")));
    EXPECT_EQ(status(*second)["state"], "cancelled");

    // The refusal is for ownership alone: this job's gate is still open, and its own client could
    // cancel it here.
    EXPECT_EQ(cancel_command_job(*jobs, first->id, b).error().message,
              "A client can cancel only its own commands.");
    // Once the commit has begun, even the owner's cancellation reports false and the job runs on
    // to its result.
    ASSERT_TRUE(try_begin_commit(*first->commit_gate));
    EXPECT_FALSE((*cancel_command_job(*jobs, first->id, a))["cancellation_requested"].get<bool>());
    complete_command_job(*first, Json{{"revision", 4}});
    const Json done = status(*first);
    EXPECT_EQ(done["state"], "completed");
    EXPECT_EQ(done["result"], (Json{{"revision", 4}}));
    EXPECT_EQ(done["retry_after_ms"], 500);
    EXPECT_TRUE(done["error"].is_null());
}

// Both handles leave the block unused. The completion then records a failure, so that a waiting
// client gets an answer, and the gate goes to gate_cancel_requested, which keeps a later commit
// from beginning.
TEST_F(CommandJobsTest, DroppedCompletionFailsTheJobAndDroppedGateBlocksItsCommit) {
    auto job = *submit(a);
    {
        CommandCompletion completion(job);
        CommitGateHandle gate(job->commit_gate);
    }
    const Json read = status(*job);
    EXPECT_EQ(read["state"], "failed");
    EXPECT_EQ(read["error"]["message"], "The command failed unexpectedly.");
    EXPECT_EQ(job->commit_gate->load(), gate_cancel_requested);
}

TEST_F(CommandJobsTest, WaitReturnsAtCompletionOrTimeoutAndChecksItsLimits) {
    auto job = *submit(a);
    const std::string id = job->id.to_string();
    EXPECT_EQ(
        background("wait_for_job", Json{{"id", id}, {"timeout_ms", 10'001}}, a).error().message,
        "Wait at most ten seconds at a time.");
    // The timeout is over the limit here too, yet the missing job is what gets reported: the
    // lookup comes before the limit check.
    EXPECT_EQ(background("wait_for_job",
                         Json{{"id", Uuid::random_v4().to_string()}, {"timeout_ms", 20'000}}, a)
                  .error()
                  .message,
              "Command job expired or was not found.");
    EXPECT_EQ(background("wait_for_job", Json{{"id", id}}, a).error().message,
              "missing field `timeout_ms`");
    EXPECT_EQ(background("other", Json::object(), a).error().message,
              "Unknown command job operation.");
    // A timeout of zero is valid and returns the present state at once; running out of time is not
    // an error.
    EXPECT_EQ((*background("wait_for_job", Json{{"id", id}, {"timeout_ms", 0}}, a))["state"],
              "queued");

    // The thread captures its own reference to the job. It completes the job after about 20 ms,
    // far below the 10,000 ms allowed, so a return within 2 s shows that completion ended the
    // wait.
    std::thread completer([job] {
        std::this_thread::sleep_for(20ms);
        complete_command_job(*job, Json(1));
    });
    const auto start = std::chrono::steady_clock::now();
    auto waited = background("wait_for_job", Json{{"id", id}, {"timeout_ms", 10'000}}, a);
    // The join has to come before the test can return, since destroying a thread that is still
    // joinable ends the program.
    completer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ((*waited)["state"], "completed");
    EXPECT_EQ(feature.read_published("job_status", Json(), nullptr, Json{{"id", id}, {"x", 1}})
                  .error()
                  .message,
              "unknown field `x`, expected `id`");
}

}  // namespace
}  // namespace kelvanor::application
