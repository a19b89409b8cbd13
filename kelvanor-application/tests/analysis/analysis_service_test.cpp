/*
 * Drives the analysis service from submission to the retained record, with jobs running in a
 * separate worker process. Jobs are admitted under a client identity, wait in a queue, run in the
 * worker and stay available for inspection. Many tests first occupy the worker with a slow job so
 * that later ones are surely waiting, which makes the order of submit, settle and cancel matter.
 * The nil identity marks the program's own work.
 */
#include "kelvanor-application/analysis/analysis_service.hpp"

#include <gtest/gtest.h>

#include "service_fixture.hpp"

namespace kelvanor::application {
namespace {

using testing::client_a;
using testing::client_b;
using testing::ServiceFixture;
using testing::state_of;

// Context for a slow job: how long it takes in milliseconds, and a tag to tell otherwise equal
// jobs apart.
Json delay(std::uint64_t ms, int tag = 0) {
    return Json{{"delay_ms", ms}, {"tag", tag}};
}

TEST(AnalysisService, AJobRunsInTheWorkerAndIsRetainedWithItsResult) {
    ServiceFixture fixture;
    auto id = fixture.submit(client_a, "echo", Json{{"x", 1}});
    ASSERT_TRUE(id) << id.error().message;
    // The job has not finished yet, so this record shows its queued side. Passing false leaves the
    // result out, which the record reports as omitted.
    auto queued = fixture.service.inspect(*id, false);
    ASSERT_TRUE(queued);
    EXPECT_EQ((*queued)["result_delivery"], "omitted");
    EXPECT_TRUE(fixture.service.job_is_pending(*id));
    const Json record = fixture.finished(*id);
    ASSERT_EQ(state_of(record), "completed") << record.dump();
    // A finished job and an identity that was never submitted both answer false, so this call
    // cannot tell them apart.
    EXPECT_FALSE(fixture.service.job_is_pending(*id));
    EXPECT_FALSE(fixture.service.job_is_pending(Uuid::random_v4()));
    EXPECT_EQ(record["result"]["value"], (Json{{"x", 1}}));
    EXPECT_TRUE(record["result"]["error"].is_null());
    auto again = fixture.service.inspect(*id, false);
    EXPECT_EQ((*again)["result_available"], true);
}

TEST(AnalysisService, ClientsTakeTurnsAndEachClientsJobsKeepTheirOrder) {
    ServiceFixture fixture;
    auto order = std::make_shared<std::vector<int>>();
    std::vector<Uuid> ids;
    auto submit = [&](const Uuid& client, int tag) {
        JobRequest job;
        job.request = {.operation = "slow", .source = "", .context = delay(20, tag)};
        // The hook runs when a job completes, so the list records the order of completion. It
        // holds its own reference to the list and a copy of the tag, and does not depend on the
        // locals of submit.
        job.completion_hook = [order, tag](const Uuid&, const AnalysisResult&) {
            order->push_back(tag);
        };
        auto id = fixture.admit(std::move(job), client);
        ASSERT_TRUE(id) << id.error().message;
        ids.push_back(*id);
    };
    submit(client_a, 1);
    submit(client_a, 2);
    submit(client_a, 3);
    submit(client_b, 4);
    for (const Uuid& id : ids) {
        EXPECT_EQ(state_of(fixture.finished(id)), "completed");
    }
    // Client b submitted last, yet its job 4 runs before the third job of client a. Within client
    // a the order 1, 2, 3 is kept.
    EXPECT_EQ(*order, (std::vector<int>{1, 2, 4, 3}));
}

TEST(AnalysisService, SubmissionsAreRefusedAtTheirLimits) {
    ServiceFixture fixture;
    struct Case {
        std::size_t source_bytes;
        bool admitted;
    };
    // 512 KiB is 512 * 1024 = 524'288 bytes. That size is still admitted, and one byte more is
    // refused.
    for (const Case& c : {Case{524'288, true}, Case{524'289, false}}) {
        auto id = fixture.submit(client_a, "echo", nullptr, std::string(c.source_bytes, 'x'));
        EXPECT_EQ(id.has_value(), c.admitted) << c.source_bytes;
        if (!id) {
            EXPECT_EQ(id.error().code, ErrorCode::limit_exceeded);
            EXPECT_EQ(id.error().message, "Narrow the script below 512 KiB.");
        }
    }
    // The context has a limit as well: 8'400'000 characters are refused even though no large
    // source is sent.
    auto huge = fixture.submit(client_a, "echo", Json(std::string(8'400'000, 'x')));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().code, ErrorCode::limit_exceeded);
}

TEST(AnalysisService, AClientWithSixteenWaitingJobsIsRefusedWhileOthersAreStillAdmitted) {
    ServiceFixture fixture;
    ASSERT_TRUE(fixture.submit(client_a, "slow", delay(1500)));  // holds the worker
    // Gives the slow job time to leave the queue. If it still counted as waiting, the last of the
    // sixteen jobs below would already be refused.
    fixture.settle();
    for (int n = 0; n < 16; ++n) {
        ASSERT_TRUE(fixture.submit(client_a, "echo", n)) << n;
    }
    // This would be the seventeenth waiting job of client a. The refusal is busy with a retry
    // hint, so it is a temporary state and not a fault in the request.
    auto refused = fixture.submit(client_a, "echo", 17);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::busy);
    EXPECT_EQ(refused.error().retry_after_ms, 250u);
    EXPECT_EQ(refused.error().message, "Analysis queue is full; wait before submitting more work.");
    // The limit of sixteen is counted per client, so the full queue of client a does not shut out
    // client b.
    EXPECT_TRUE(fixture.submit(client_b, "echo", 1));
}

TEST(AnalysisService, CancellingAWaitingJobRetainsItCancelledWithoutAResult) {
    ServiceFixture fixture;
    // The slow job keeps the worker occupied for 400 ms, so the second job is still waiting when
    // it is cancelled.
    auto running = fixture.submit(client_a, "slow", delay(400));
    auto waiting = fixture.submit(client_a, "echo", 1);
    ASSERT_TRUE(running && waiting);
    auto foreign = fixture.service.cancel(client_b, *waiting);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().message, "A client can cancel only its own jobs.");
    auto cancelled = fixture.service.cancel(client_a, *waiting);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(*cancelled, (Json{{"id", waiting->to_string()}, {"cancellation_requested", true}}));
    const Json record = fixture.finished(*waiting);
    EXPECT_EQ(state_of(record), "cancelled");
    // A job cancelled while waiting never reached the worker and has a null result. One cancelled
    // while running has a result whose error code is cancelled.
    EXPECT_TRUE(record["result"].is_null());
    // Once a job has finished, cancelling it is refused with the same text as for an unknown
    // identity, even though its record is retained.
    auto finished = fixture.service.cancel(client_a, *waiting);
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().message, "No pending job with this identity.");
    EXPECT_EQ(state_of(fixture.finished(*running)), "completed");
}

TEST(AnalysisService, CancellingTheRunningJobStopsItsExchange) {
    ServiceFixture fixture;
    auto id = fixture.submit(client_a, "slow", delay(5000));
    ASSERT_TRUE(id);
    // After 150 ms the job should be in the worker, with most of its 5000 ms delay still to come,
    // so the cancellation meets an exchange in progress.
    fixture.settle(std::chrono::milliseconds(150));
    ASSERT_TRUE(fixture.service.cancel(client_a, *id));
    const Json record = fixture.finished(*id);
    EXPECT_EQ(state_of(record), "cancelled");
    EXPECT_EQ(record["result"]["error"]["code"], "cancelled");
    // The worker was replaced; the next job still runs.
    auto next = fixture.submit(client_a, "echo", 2);
    EXPECT_EQ(fixture.finished(*next)["result"]["value"], 2);
}

TEST(AnalysisService, SwitchingAssistantAccessOffCancelsAssistantJobsButNotTheProgramsOwn) {
    ServiceFixture fixture;
    auto running = fixture.submit(client_a, "slow", delay(3000));
    auto waiting = fixture.submit(client_a, "echo", 1);
    auto own = fixture.submit(Uuid::nil(), "echo", 2);
    ASSERT_TRUE(running && waiting && own);
    // Lets the slow job start, so that switching access off meets one running and one waiting
    // assistant job, with the program's own job queued as well.
    fixture.settle();
    fixture.tracker->set_assistant_access(false);
    EXPECT_EQ(state_of(fixture.finished(*waiting)), "cancelled");
    EXPECT_EQ(state_of(fixture.finished(*running)), "cancelled");
    // The program's own job outlives the switch and still gets its turn after the two cancelled
    // ones.
    EXPECT_EQ(fixture.finished(*own)["result"]["value"], 2);
    // With access off, new work from an assistant client is refused on submission, so no job comes
    // into being.
    auto refused = fixture.submit(client_a, "echo", 3);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::disabled);
    EXPECT_EQ(refused.error().message, "Assistant access is disabled.");
}

TEST(AnalysisService, AWorkerThatEndedItselfWhileIdleIsReplacedWithoutFailingTheNextJob) {
    ServiceFixture fixture;
    auto first = fixture.submit(client_a, "exit_after_reply", 1);
    // The worker exits after it has replied, so the first job must still complete with its value.
    ASSERT_EQ(fixture.finished(*first)["result"]["value"], 1);
    fixture.settle();  // the idle worker is gone
    auto second = fixture.submit(client_a, "echo", 2);
    const Json record = fixture.finished(*second);
    // Completion shows that the ended worker was replaced before the job was handed over. A job
    // that fails during its exchange is not sent again, so it would have ended as failed.
    EXPECT_EQ(state_of(record), "completed") << record.dump();
    EXPECT_EQ(record["result"]["value"], 2);
}

// A job is sent once: the worker that could not take it is replaced, the job
// fails with the exchange's own error, and the next job runs on a new worker.
TEST(AnalysisService, AJobIsNeverSentAgainAfterItsWorkerStoppedReading) {
    ServiceFixture fixture;
    // The worker answers this job and then stops reading. Nothing looks wrong until the service
    // writes the next job to it.
    auto first = fixture.submit(client_a, "close_input", 1);
    ASSERT_EQ(fixture.finished(*first)["result"]["value"], 1);
    auto second = fixture.submit(client_a, "echo", 2);
    const Json failed = fixture.finished(*second);
    EXPECT_EQ(state_of(failed), "failed") << failed.dump();
    EXPECT_EQ(failed["result"]["error"]["code"], "unavailable");
    // This is the system's own text for writing to a pipe that nobody reads, passed on without a
    // wrapper.
    EXPECT_EQ(failed["result"]["error"]["message"], "Broken pipe");
    auto third = fixture.submit(client_a, "echo", 3);
    EXPECT_EQ(fixture.finished(*third)["result"]["value"], 3);
}

TEST(AnalysisService, TheWorkerIsReusedAcrossJobsAndReplacedAfterItDies) {
    ServiceFixture fixture;
    // Returns the worker's process id, so two equal answers mean that the same process served both
    // jobs.
    auto pid_of = [&] {
        auto id = fixture.submit(client_a, "pid");
        return fixture.finished(*id)["result"]["value"];
    };
    const Json first = pid_of();
    EXPECT_EQ(pid_of(), first);
    // This job takes the worker down before it can reply. With no reply there is no instance to
    // report, so the key is missing from the record and not merely null.
    auto crash = fixture.submit(client_a, "fail");
    const Json crashed = fixture.finished(*crash);
    EXPECT_EQ(state_of(crashed), "failed");
    EXPECT_FALSE(crashed["result"].contains("worker_instance"));
    EXPECT_NE(pid_of(), first);
}

TEST(AnalysisService, AMissingWorkerProgramFailsEachJobWithTheLaunchError) {
    ServiceFixture fixture("/nonexistent/kelvanor_analysis");
    // The second round shows that a failed launch does not wedge the service: the next job is
    // admitted and fails with the launch error again.
    for (int n = 0; n < 2; ++n) {
        auto id = fixture.submit(client_a, "echo", n);
        const Json record = fixture.finished(*id);
        EXPECT_EQ(state_of(record), "failed");
        EXPECT_EQ(record["result"]["error"]["code"], "unavailable");
        // The fixed start of the message is compared, and the reason that follows it is left open.
        EXPECT_TRUE(record["result"]["error"]["message"].get<std::string>().starts_with(
            "Cannot launch the bundled analysis worker: "));
    }
}

TEST(AnalysisService, AtMostSixteenFinishedJobsAreRetainedOldestFirst) {
    ServiceFixture fixture;
    std::vector<Uuid> ids;
    // Seventeen jobs are one more than is retained. Waiting for each before submitting the next
    // makes the finishing order equal the order of ids, so ids.front() is the one dropped and
    // ids[1] the oldest one kept.
    for (int n = 0; n < 17; ++n) {
        auto id = fixture.submit(Uuid::nil(), "echo", n);
        ASSERT_TRUE(id);
        ids.push_back(*id);
        fixture.finished(*id);
    }
    fixture.settle();
    auto gone = fixture.service.inspect(ids.front(), true);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "Job is unknown or its retained result expired.");
    EXPECT_TRUE(fixture.service.inspect(ids[1], true));
}

TEST(AnalysisService, WaitsAreBoundedAndReturnTheCurrentStatusAtTheirDeadline) {
    ServiceFixture fixture;
    auto id = fixture.submit(client_a, "slow", delay(600));
    ASSERT_TRUE(id);
    // The job exists, so the refusal is about the length of the wait alone: 10'001 ms is one over
    // the limit of 10 seconds.
    auto refused = testing::run_task(
        fixture.io, fixture.service.wait_for(*id, std::chrono::milliseconds(10'001), true));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Job waits are limited to 10 seconds.");
    // The 50 ms pass long before the 600 ms job can finish. Reaching the deadline is not an error,
    // and the caller gets the record as it stands.
    auto early = testing::run_task(
        fixture.io, fixture.service.wait_for(*id, std::chrono::milliseconds(50), true));
    ASSERT_TRUE(early);
    EXPECT_NE(state_of(*early), "completed");
    // An unknown identity is an error even with a zero wait, unlike a known job that is still
    // unfinished.
    auto unknown = testing::run_task(
        fixture.io,
        fixture.service.wait_for(Uuid::random_v4(), std::chrono::milliseconds(0), true));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Job is unknown or expired.");
}

TEST(AnalysisService, ALargeResultIsWithheldWhileAssistantAccessIsOff) {
    ServiceFixture fixture;
    // Both jobs belong to the nil client and finish before access is switched off, so the switch
    // affects the delivery of their results and not the jobs themselves.
    auto large = fixture.submit(Uuid::nil(), "echo", std::string(40 * 1024, 'x'));
    auto small = fixture.submit(Uuid::nil(), "echo", "small");
    fixture.finished(*large);
    fixture.finished(*small);
    fixture.tracker->set_assistant_access(false);
    auto withheld = fixture.service.inspect(*large, true);
    ASSERT_FALSE(withheld);
    EXPECT_EQ(withheld.error().code, ErrorCode::busy);
    EXPECT_EQ(withheld.error().details.at("reason"), "assistant_access_disabled");
    // Just the delivery of the large payload is held back. The same job can be inspected without
    // its result, and the small result is still handed out in full.
    EXPECT_TRUE(fixture.service.inspect(*large, false));
    EXPECT_TRUE(fixture.service.inspect(*small, true));
}

TEST(AnalysisService, RunHandsBackTheSharedResultAndBatchesNeedDistinctSources) {
    ServiceFixture fixture;
    JobRequest job;
    job.request = {.operation = "echo", .source = "", .context = 5};
    // run waits for the job and returns its result directly, without a record to inspect. The
    // result is held by pointer, hence the second dereference below.
    auto result = testing::run_task(fixture.io, fixture.service.run(std::move(job), Uuid::nil()));
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)->value, Json(5));
    auto source = std::make_shared<SourceSnapshot>();
    source->id = Uuid::random_v4();
    // Two sources are within the limit of four, so it is the repeated source that is refused. The
    // message covers both rules.
    auto repeated = fixture.service.prepare_batch({}, {source, source}, nullptr, JobToken());
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error().message,
              "A batch supports one coherent snapshot for each of up to four outings.");
}

// Work on behalf of an assistant client names that client and a token still running; the nil
// client is the program's own.
TEST(AnalysisService, RunForAClientRefusesTheNilClientAndACancelledTokenBeforeAdmission) {
    ServiceFixture fixture;
    // The token is passed by value, and a copy of a cancelled token is cancelled too, which the
    // second refusal below relies on.
    auto run = [&](const Uuid& client, JobToken token) {
        JobRequest job;
        job.request = {.operation = "echo", .source = "", .context = 5};
        return testing::run_task(fixture.io,
                                 fixture.service.run_for_client(client, token, std::move(job)));
    };
    auto reserved = run(Uuid::nil(), JobToken());
    ASSERT_FALSE(reserved);
    EXPECT_EQ(reserved.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(reserved.error().message, "Reserved client identity.");
    JobToken cancelled;
    cancelled.cancel();
    auto refused = run(client_a, cancelled);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::cancelled);
    EXPECT_EQ(refused.error().message, "The job was cancelled.");
    EXPECT_TRUE(fixture.service.jobs()->empty()) << "nothing was admitted";
    auto answered = run(client_a, JobToken());
    ASSERT_TRUE(answered) << answered.error().message;
    EXPECT_EQ((*answered)->value, Json(5));
}

TEST(AnalysisService, APreparationStepReplacesTheRequestOnAFreshWorker) {
    ServiceFixture fixture;
    // Returns the whole result and not just the value, because the cases below need its error as
    // well.
    auto pid_of = [&](JobRequest job) {
        auto id = fixture.admit(std::move(job), client_a);
        return fixture.finished(*id)["result"];
    };
    JobRequest plain;
    plain.request = {.operation = "pid", .source = "", .context = nullptr};
    // The plain job leaves a worker behind with a known process id, against which the prepared
    // jobs are compared.
    const Json first = pid_of(std::move(plain))["value"];
    struct Case {
        std::size_t source_bytes;
        const char* error;  // null: the prepared request runs
    };
    for (const Case& c :
         {Case{524'288, nullptr}, Case{524'289, "Prepared source exceeds 512 KiB."}}) {
        JobRequest prepared;
        prepared.request = pending_preparation_request();
        const std::size_t bytes = c.source_bytes;
        // A coroutine lambda reads its captures from the closure object, so the closure has to
        // live until the task ends. Capturing the byte count by value keeps it independent of the
        // loop variable.
        prepared.preparation =
            [bytes](JobToken) -> Task<std::expected<PreparedRequest, ApplicationError>> {
            co_return PreparedRequest{.request = {.operation = "pid",
                                                  .source = std::string(bytes, 'x'),
                                                  .context = nullptr},
                                      .reserve_sources = false,
                                      .attachment = nullptr};
        };
        const Json result = pid_of(std::move(prepared));
        // A prepared source of exactly 524'288 bytes runs. One byte more shows up as an error in
        // the job's result and not as a refused submission, because the size is known after
        // preparation.
        if (c.error == nullptr) {
            ASSERT_TRUE(result["error"].is_null()) << result.dump();
            // Preparation never reuses the previous worker.
            EXPECT_NE(result["value"], first);
        } else {
            EXPECT_EQ(result["error"]["message"], c.error);
        }
    }
}

// A preparation step still running when its job is cancelled is stopped where
// it waits, and lets go of what it holds at once.
TEST(AnalysisService, APreparationStepEndsWithItsCancelledJob) {
    ServiceFixture fixture;
    auto held = std::make_shared<int>(0);
    // A weak pointer observes without owning, so it expires as soon as the last holder lets go.
    const std::weak_ptr<int> watched = held;
    auto started = std::make_shared<std::atomic<bool>>(false);
    JobRequest job;
    job.request = pending_preparation_request();
    // Moves the test's one strong reference into the closure, so nothing in this function keeps
    // the value alive afterwards.
    job.preparation = [held = std::move(held), started](
                          JobToken) -> Task<std::expected<PreparedRequest, ApplicationError>> {
        started->store(true);
        // The sleep is far longer than the test waits, so a step that ends in time was stopped and
        // did not run out.
        co_await sleep_for(std::chrono::seconds(60));
        co_return std::unexpected(ApplicationError::make(ErrorCode::internal, "Slept through."));
    };
    auto id = fixture.admit(std::move(job), client_a);
    ASSERT_TRUE(id);
    // Waits up to 400 * 5 ms, about two seconds, for the step to begin. Cancelling sooner could
    // hit a job whose step never started, and would show nothing about stopping it.
    for (int round = 0; round < 400 && !started->load(); ++round) {
        fixture.settle(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(started->load());
    ASSERT_TRUE(fixture.service.cancel(client_a, *id));
    EXPECT_EQ(state_of(fixture.finished(*id)), "cancelled");
    // The value may be released a little after the job is reported as cancelled, so this polls for
    // up to 100 * 20 ms, about two seconds, well short of the 60 second sleep.
    for (int round = 0; round < 100 && !watched.expired(); ++round) {
        fixture.settle(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(watched.expired()) << "the step still holds what it took";
}

TEST(AnalysisService, AJobCancelledBeforeItStartsReportsNoTimes) {
    ServiceFixture fixture;
    JobRequest job;
    job.request = {.operation = "echo", .source = "", .context = 1};
    job.token.set_deferred(false);
    // Copies of a token share one state. This copy is taken before the job is moved away, so
    // cancelling it later still reaches the job.
    const JobToken token = job.token;
    // Occupies the worker for 300 ms, so the job under test is still waiting when its token is
    // cancelled.
    ASSERT_TRUE(fixture.submit(client_a, "slow", delay(300)));
    auto id = fixture.admit(std::move(job), client_a);
    ASSERT_TRUE(id);
    token.cancel();
    const Json record = fixture.finished(*id);
    EXPECT_EQ(state_of(record), "cancelled");
    // The job never ran, so its execution time stays zero and does not include the time spent in
    // the queue.
    EXPECT_EQ(record["status"]["execution_ms"], 0);
}

}  // namespace
}  // namespace kelvanor::application
