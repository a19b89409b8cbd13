#include "kelvanor-application/capture/capture_admission.hpp"

#include <gtest/gtest.h>

#include <set>

namespace kelvanor::application {
namespace {

class RunningJobs : public JobActivity {
  public:
    bool is_active(const Uuid& job) const override { return running.contains(job); }
    std::set<Uuid> running;
};

Uuid job(std::uint8_t n) {
    Uuid id;
    id.bytes[0] = n;
    return id;
}

TEST(CaptureAdmission, PruningDropsSettledSlotsWhoseJobIsNoLongerActive) {
    RunningJobs jobs;
    jobs.running.insert(job(1));
    CaptureAdmissions table;
    auto plain = std::make_shared<CaptureSlot>();
    plain->settle(0, Uuid::nil());
    auto running = std::make_shared<CaptureSlot>();
    running->settle(CaptureSlot::job_outcome, job(1));
    auto underway = std::make_shared<CaptureSlot>();
    underway->settle(CaptureSlot::job_outcome, job(9));
    underway->set_state(1);
    table = {{"a", plain}, {"b", running}, {"c", underway}, {"d", std::make_shared<CaptureSlot>()}};

    prune_capture_admissions(table, jobs);
    EXPECT_FALSE(table.contains("a"));
    EXPECT_TRUE(table.contains("b"));
    EXPECT_TRUE(table.contains("c"));
    EXPECT_TRUE(table.contains("d"));
    EXPECT_EQ(plain->outcome_kind(), 0u);  // a requester's share outlives the entry

    jobs.running.clear();
    prune_capture_admissions(table, jobs);
    EXPECT_FALSE(table.contains("b"));
    EXPECT_EQ(table.size(), 2u);

    CaptureAdmissions empty;
    prune_capture_admissions(empty, jobs);
    EXPECT_TRUE(empty.empty());
}

// The request that opened a slot may end before the worker admits its job; the requests that
// joined the slot must then get an answer, and the key must not stay held by nobody.
TEST(CaptureAdmission, AnOpeningRequestThatEndsUnadmittedCancelsItsSlot) {
    RunningJobs jobs;
    CaptureAdmissions table;
    auto abandoned = std::make_shared<CaptureSlot>();
    table["a"] = abandoned;
    const auto seen = abandoned->settled().generation();
    { const CaptureSlotHold hold(abandoned); }

    EXPECT_EQ(abandoned->state(), CaptureSlot::settled_state);
    EXPECT_NE(abandoned->settled().generation(), seen);  // the joined requests wake
    ASSERT_TRUE(abandoned->failure().has_value());
    EXPECT_EQ(abandoned->failure()->code, ErrorCode::cancelled);
    EXPECT_EQ(abandoned->failure()->message,
              "The original capture request ended before admission.");
    prune_capture_admissions(table, jobs);
    EXPECT_FALSE(table.contains("a"));

    // A slot the request settled itself keeps its outcome: a job, or the worker's refusal.
    jobs.running.insert(job(1));
    auto admitted = std::make_shared<CaptureSlot>();
    auto refused = std::make_shared<CaptureSlot>();
    {
        const CaptureSlotHold admitted_hold(admitted);
        const CaptureSlotHold refused_hold(refused);
        admitted->settle(CaptureSlot::job_outcome, job(1));
        refused->settle_failure(ApplicationError::make(ErrorCode::busy, "Worker is busy."));
    }
    EXPECT_FALSE(admitted->failure().has_value());
    EXPECT_EQ(admitted->job(), job(1));
    EXPECT_EQ(refused->failure()->message, "Worker is busy.");
}

}  // namespace
}  // namespace kelvanor::application
