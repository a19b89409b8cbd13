/*
 * Checks how headroom readings are sampled, aged and held back, first by calling tick() by hand
 * and then through the thread that ensure_headroom_sampler() starts. Both ways write to the
 * counters in the tracker's headroom, which the tests read directly or as a JSON report. The
 * thread runs at its own pace, so those tests poll for up to 2 seconds, in 40 waits of 50 ms.
 */
#include "kelvanor-application/analysis/headroom_sampler.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kelvanor::application {
namespace {

TEST(HeadroomSampler, TicksSampleAtMostEvery250MillisecondsAndReportFreshReadings) {
    auto tracker = Responsiveness::create();
    const Json before = tracker->headroom.to_json(tracker->now_us());
    // Before the first sample the report counts as fresh and its age is null, not zero.
    EXPECT_EQ(before["fresh"], true);
    EXPECT_TRUE(before["sample_age_us"].is_null());
    HeadroomSampler sampler;
    sampler.tick(*tracker);
    sampler.tick(*tracker);  // too soon: nothing happens
    EXPECT_EQ(tracker->headroom.samples.load(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    sampler.tick(*tracker);
    EXPECT_EQ(tracker->headroom.samples.load(), 2u);
    EXPECT_LE(tracker->headroom.cpu_busy_percent.load(), 100u);
    EXPECT_NE(tracker->headroom.last_sample_us.load(), 0u);
    // Two samples but one disk and GPU reading: the second sample, 260 ms later, did not repeat
    // it.
    EXPECT_EQ(tracker->headroom.disk_gpu_samples.load(), 1u);
    tracker->headroom.started.store(true);
    const Json report = tracker->headroom.to_json(tracker->now_us());
    EXPECT_EQ(report["fresh"], true);
    // The clock is an argument, so a time 2.5 s ahead shows a stale reading without a wait.
    EXPECT_EQ(tracker->headroom.to_json(tracker->now_us() + 2'500'000)["fresh"], false);
}

TEST(HeadroomSampler, TheThreadStartsOnceAndIdlesWhileNoAssistantWorkCanRun) {
    auto tracker = Responsiveness::create();
    tracker->set_assistant_access(true);
    ensure_headroom_sampler(tracker);
    ensure_headroom_sampler(tracker);
    EXPECT_TRUE(tracker->headroom.started.load());
    for (int i = 0; i < 40 && tracker->headroom.samples.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(tracker->headroom.samples.load(), 1u);
    // Taking access away makes the thread set the last sample time back to 0, which the loop below
    // waits for.
    tracker->set_assistant_access(false);
    for (int i = 0; i < 40 && tracker->headroom.last_sample_us.load() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(tracker->headroom.last_sample_us.load(), 0u);
}

// No input has come yet right after start, and still the sampler stays out of the way: the first
// 150 ms count as interaction.
TEST(HeadroomSampler, TheFirstInstantsAfterStartAreDeferredLikeAnInteraction) {
    // A tracker whose start lies ahead reads every instant as 0 us after it.
    auto tracker =
        std::make_shared<Responsiveness>(std::chrono::steady_clock::now() + std::chrono::hours(1));
    // Access is granted so that only the interaction rule can hold the sampler back.
    tracker->set_assistant_access(true);
    ensure_headroom_sampler(tracker);
    for (int i = 0; i < 40 && tracker->headroom.interaction_deferrals.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(tracker->headroom.interaction_deferrals.load(), 1u);
    EXPECT_EQ(tracker->headroom.samples.load(), 0u);
}

}  // namespace
}  // namespace kelvanor::application
