/*
 * Exercises the cancelling of job tokens, the queueing of jobs and the exact JSON text of cloud
 * catalog requests. Cancelling passes from a parent token to its children but not back. A job goes
 * into the scheduler with a token, and the job that enqueue returns carries a token that still
 * governs the queued entry, so cancelling it there makes next() pass the entry over. next() hands
 * out one job and then gives nothing until clear_current() is called.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"
#include "kelvanor-application/jobs/job_scheduler.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;

// The number serves as the request so that a test can tell the jobs apart when they come out
// again. No job is attached, since these tests look only at how the items are queued.
WorkItem work(int n) {
    return WorkItem{.request = Json(n), .job = nullptr};
}

// Cancelling flows downwards only, whereas the deferred flag is one flag for parent and child. A
// lease ends in two further ways: its generation is no longer the current one, or its time is up.
TEST(JobTokenTest, ChildrenFollowTheirParentAndLeasesEnd) {
    JobToken parent;
    JobToken child = JobToken::child(parent);
    child.cancel();
    EXPECT_TRUE(child.cancel_state());
    EXPECT_FALSE(parent.cancel_state());
    // A second child is needed because the first has already been cancelled by itself and could
    // not show the parent's effect.
    JobToken second = JobToken::child(parent);
    second.set_deferred(true);
    EXPECT_TRUE(parent.deferred());  // shared deferred flag
    parent.cancel();
    EXPECT_TRUE(second.cancel_state());
    EXPECT_EQ(ensure_job_not_cancelled(second).error().message, "The job was cancelled.");

    auto record = std::make_shared<JobToken::Generation>();
    // The lease is taken for generation 0 with an hour to run, so in this step time cannot be what
    // ends it.
    JobToken lease = JobToken::lease(0, record, std::chrono::steady_clock::now() + 1h);
    EXPECT_FALSE(lease.cancel_state());
    // Moving the shared record on to 1 leaves the lease for generation 0 out of date, and it reads
    // as cancelled without a call to cancel().
    record->current = 1;
    EXPECT_TRUE(lease.cancel_state());
    // The deadline is the present moment. The clock may give the same reading again at the check,
    // so a deadline must count as passed once it is reached.
    EXPECT_TRUE(JobToken::lease(0, std::make_shared<JobToken::Generation>(),
                                std::chrono::steady_clock::now())
                    .cancel_state());
}

// A token's retention handles are its own and shared by its clones: what a job's frozen contexts
// keep is the job's, never another job's.
TEST(JobTokenTest, ClonesShareTheRetentionHandlesOfTheirToken) {
    const JobToken token;
    const JobToken clone = token;
    const JobToken other;
    ASSERT_NE(token.first_retention(), nullptr);
    ASSERT_NE(token.second_retention(), nullptr);
    EXPECT_NE(token.first_retention(), token.second_retention());
    EXPECT_EQ(clone.first_retention(), token.first_retention());
    EXPECT_EQ(clone.second_retention(), token.second_retention());
    EXPECT_NE(other.first_retention(), token.first_retention());
    // A child gets handles of its own, unlike a copy, even though it follows its parent in being
    // cancelled.
    EXPECT_NE(JobToken::child(token).first_retention(), token.first_retention());
}

// Clients take turns, so one with many jobs does not hold up another: client a queues 1, 2, 3
// before b queues 10, yet 10 comes out second. Once b has nothing left, a gets the remaining
// turns.
TEST(JobSchedulerTest, ServesClientsInTurnAndOneJobAtATime) {
    JobScheduler scheduler;
    const Uuid a = Uuid::random_v4(), b = Uuid::random_v4();
    for (int i : {1, 2, 3}) {
        ASSERT_TRUE(scheduler.enqueue(a, work(i), JobToken()).has_value());
    }
    ASSERT_TRUE(scheduler.enqueue(b, work(10), JobToken()).has_value());
    std::vector<int> order;
    while (auto job = scheduler.next()) {
        EXPECT_FALSE(scheduler.next().has_value());  // one at a time
        order.push_back(job->work.request.get<int>());
        // Without this call the next call to next() would return nothing and the loop would end
        // after one job.
        scheduler.clear_current();
    }
    EXPECT_EQ(order, (std::vector<int>{1, 10, 2, 3}));
}

// Two limits are at work: 16 queued jobs for one client and 64 for all clients together.
TEST(JobSchedulerTest, QueueLimitsDoNotCountTheRunningJob) {
    JobScheduler scheduler;
    const Uuid a = Uuid::random_v4();
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(scheduler.enqueue(a, work(i), JobToken()).has_value());
    }
    EXPECT_EQ(scheduler.enqueue(a, work(0), JobToken()).error().message,
              "Analysis queue is full; wait before submitting more work.");
    // A fresh client for each job keeps the limit per client out of play, and 16 + 48 brings the
    // total to 64.
    for (int i = 0; i < 48; ++i) {
        ASSERT_TRUE(scheduler.enqueue(Uuid::random_v4(), work(i), JobToken()).has_value());
    }
    EXPECT_FALSE(scheduler.enqueue(Uuid::random_v4(), work(0), JobToken()).has_value());
    // Taking a job moves it out of the queue, which leaves 63 waiting and room for one more.
    ASSERT_TRUE(scheduler.next().has_value());
    EXPECT_TRUE(scheduler.enqueue(Uuid::random_v4(), work(0), JobToken()).has_value());
    JobToken cancelled;
    cancelled.cancel();
    // The queue is back at 64 here, yet the answer is the cancelled code, so a cancelled token is
    // reported ahead of the full queue.
    EXPECT_EQ(scheduler.enqueue(a, work(0), cancelled).error().code, ErrorCode::cancelled);
}

TEST(JobSchedulerTest, CancelledJobsAreSkippedPurgedAndCancelAllReachesTheRunningJob) {
    JobScheduler scheduler;
    const Uuid a = Uuid::random_v4(), b = Uuid::random_v4();
    auto first = *scheduler.enqueue(a, work(1), JobToken());
    auto second = *scheduler.enqueue(b, work(2), JobToken());
    first.token.cancel();
    second.token.cancel();
    // Both entries are cancelled, so next() finds nothing to hand out and also removes them, which
    // the count of 0 confirms.
    EXPECT_FALSE(scheduler.next().has_value());
    EXPECT_EQ(scheduler.queued(), 0u);

    auto kept = *scheduler.enqueue(a, work(3), JobToken());
    auto dropped = *scheduler.enqueue(a, work(4), JobToken());
    dropped.token.cancel();
    // Removes cancelled entries without handing out a job: 4 goes and 3 stays.
    scheduler.purge_cancelled();
    EXPECT_EQ(scheduler.queued(), 1u);
    auto running = scheduler.next();
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->id, kept.id);
    EXPECT_EQ(running->state, JobState::running);
    // Leaves one job running and one queued, so that cancel_all() has to reach both.
    auto queued = *scheduler.enqueue(b, work(5), JobToken());
    scheduler.cancel_all();
    EXPECT_TRUE(running->token.cancel_state());
    EXPECT_TRUE(queued.token.cancel_state());
}

// Fixes the written form as literal text, including the key order and the nulls for values that
// are not set.
TEST(CloudCatalogRequestTest, WritesEveryKeyWithNullsInOrder) {
    using telemetry::json::write_json;
    EXPECT_EQ(write_json(to_json(CloudCatalogRequest(ListOrganizations{}))),
              R"({"operation":"organizations"})");
    const Json list =
        to_json(CloudCatalogRequest(ListResources{CloudResource::track_definitions, {}}));
    EXPECT_EQ(list["arguments"]["resource"], "track_definitions");
    // A reference into the list object above, which must outlive it.
    const Json& filters = list["arguments"]["filters"];
    EXPECT_EQ(filters.size(), 16u);
    EXPECT_EQ(filters["tags"], Json::array());
    // Counted apart from the size: fifteen nulls and the empty tags array make up the sixteen
    // keys.
    int nulls = 0;
    for (const auto& [key, value] : filters.items()) {
        nulls += value.is_null() ? 1 : 0;
    }
    EXPECT_EQ(nulls, 15);
    const Json request = to_json(
        CloudCatalogWorkerRequest{"https://api", "token", 3, ListLiveDevices{"org"}, std::nullopt});
    EXPECT_EQ(write_json(request),
              R"({"endpoint":"https://api","access_token":"token","authorization_generation":3,)"
              R"("request":{"operation":"live_devices","arguments":{"organization_id":"org"}},)"
              R"("staging_path":null})");
}

}  // namespace
}  // namespace kelvanor::application
