/*
 * A tracker decides whether background work may take a step, going by how recent the last input
 * was, how costly recent steps were and whether this frame has already had one. The tests set its
 * microsecond fields directly to reach exact edges without sleeping, and then ask for admission or
 * read the diagnostics. A separate ring that keeps the largest steps is checked last.
 */
#include "kelvanor-application/responsiveness/responsiveness.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/responsiveness/responsiveness_feature.hpp"

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;

// A tracker whose epoch lies far enough back that "now" is well past the
// initial interaction window.
std::shared_ptr<Responsiveness> quiet_tracker() {
    // The ten seconds also leave room for subtraction: the fields are unsigned microseconds since
    // the epoch, so going back two seconds from a fresh epoch would wrap around.
    auto tracker = std::make_shared<Responsiveness>(std::chrono::steady_clock::now() - 10s);
    tracker->set_assistant_access(true);
    return tracker;
}

TEST(ResponsivenessTest, StartsInInteractionModeBecauseTheFirstInputIsTheEpoch) {
    auto tracker = Responsiveness::create();
    tracker->record_step_cost(StepKind::preparation, 10us);
    EXPECT_EQ(tracker->ui_steps_during_interaction.load(), 1u);
}

TEST(ResponsivenessTest, InteractionWindowAndStepBudgetEdges) {
    auto tracker = quiet_tracker();
    const std::uint64_t now = tracker->now_us();
    // An input 149 ms old still counts, and one more millisecond makes it 150 ms, which no longer
    // does. The window is therefore 150 ms with its end excluded.
    tracker->last_interaction_us = now - 149'000;
    EXPECT_TRUE(tracker->in_interaction(now));
    EXPECT_FALSE(tracker->in_interaction(now + 1'000));

    // Opens the window again, because the cost limit of 4,000 microseconds is tested during
    // interaction: exactly 4,000 passes and 4,001 has to wait.
    tracker->note_interaction();
    tracker->ui_cost_estimate_us = 4'000;
    EXPECT_TRUE(tracker->background_step_allowed_unpaced());
    tracker->ui_cost_estimate_us = 4'001;
    EXPECT_FALSE(tracker->background_step_allowed_unpaced());  // starts the wait
    EXPECT_NE(tracker->ui_waiting_since_us.load(), 0u);
    EXPECT_FALSE(tracker->background_step_allowed_unpaced());
    // A wait that began 2 s ago admits the expensive step.
    tracker->ui_waiting_since_us = tracker->now_us() - 2'000'000;
    EXPECT_TRUE(tracker->background_step_allowed_unpaced());
}

TEST(ResponsivenessTest, RecordedStepsYieldAndUseTheFrame) {
    auto tracker = quiet_tracker();
    tracker->record_step_cost(StepKind::commit, 3ms);
    EXPECT_GE(tracker->ui_yield_until_us.load(), tracker->now_us());
    EXPECT_FALSE(tracker->background_step_allowed_unpaced());
    // Clearing the yield leaves one obstacle, the step already used in this frame. Only the paced
    // question minds that, until begin_frame() resets it.
    tracker->ui_yield_until_us = 0;
    EXPECT_FALSE(tracker->background_step_allowed());  // one step per frame
    EXPECT_TRUE(tracker->background_step_allowed_unpaced());
    tracker->begin_frame();
    EXPECT_TRUE(tracker->background_step_allowed());
    EXPECT_EQ(tracker->commit_last_us.load(), 3'000u);
    // One nanosecond is recorded as 1 microsecond, so a real step never shows as zero. The last
    // value drops while the maximum keeps the earlier 3,000.
    tracker->record_step_cost(StepKind::commit, 1ns);
    EXPECT_EQ(tracker->commit_last_us.load(), 1u);
    EXPECT_EQ(tracker->commit_max_us.load(), 3'000u);
}

TEST(ResponsivenessTest, CostEstimateHalvesPerStepAndJumpsToLargerOnes) {
    auto tracker = quiet_tracker();
    // Each new estimate is the larger of the step's own cost and half the previous estimate. After
    // 10,000 a step of 1,000 gives 5,000, then 2,500, and a step of zero still gives 1,250.
    const std::pair<std::chrono::nanoseconds, std::uint64_t> steps[] = {
        {10ms, 10'000}, {1ms, 5'000}, {1ms, 2'500}, {0ns, 1'250}};
    for (const auto& [duration, estimate] : steps) {
        tracker->record_step_cost(StepKind::preparation, duration);
        EXPECT_EQ(tracker->ui_cost_estimate_us.load(), estimate);
    }
}

TEST(ResponsivenessTest, AssistantGateClosesOnlyTheGatedAdmissions) {
    auto tracker = quiet_tracker();
    // Background steps in general stay allowed; the refusal reaches the assistant's steps and the
    // combined admission, which also reports the reason.
    tracker->set_assistant_access(false);
    EXPECT_FALSE(tracker->assistant_step_allowed());
    EXPECT_FALSE(tracker->assistant_step_allowed_unpaced());
    EXPECT_TRUE(tracker->background_step_allowed());
    EXPECT_EQ(tracker->analysis_block_reason(), "assistant_access_disabled");
    EXPECT_FALSE(tracker->background_admitted());
}

TEST(ResponsivenessDiagnosticsTest, PercentilesAreNearestRank) {
    auto tracker = quiet_tracker();
    auto summary = [&] { return responsiveness_diagnostics(*tracker)["frame_cpu"]; };
    EXPECT_EQ(summary(), (Json{{"retained_samples", 0},
                               {"p50_us", nullptr},
                               {"p95_us", nullptr},
                               {"p99_us", nullptr},
                               {"max_us", nullptr}}));
    tracker->record_frame_cpu(2us, 1us);
    tracker->record_frame_cpu(1us, 1us);
    // Each of the two times is cut to whole microseconds before they are added, which gives 0;
    // adding first would give 1,998 ns and so 1.
    tracker->record_frame_cpu(999ns, 999ns);
    // Samples 3, 2 and 0.
    EXPECT_EQ(summary()["p50_us"], 2);
    EXPECT_EQ(summary()["p99_us"], 3);
    // Brings the total to 300 frames. The count goes on past 256, but only that many samples are
    // kept for the percentiles.
    for (int i = 0; i < 297; ++i) {
        tracker->record_frame_cpu(7us, 0ns);
    }
    const Json record = responsiveness_diagnostics(*tracker);
    EXPECT_EQ(record["frame_count"], 300);
    EXPECT_EQ(record["frame_cpu"]["retained_samples"], 256);
    EXPECT_EQ(record.size(), 36u);
    EXPECT_EQ(record.begin().key(), "native_detectors");
    EXPECT_EQ(record.back(), false);
}

TEST(ResponsivenessDiagnosticsTest, InteractionAndWaitingReadings) {
    auto tracker = quiet_tracker();
    tracker->last_interaction_us = tracker->now_us() - 100'000;
    tracker->ui_waiting_since_us = tracker->now_us() - 700'000;
    const Json record = responsiveness_diagnostics(*tracker);
    EXPECT_EQ(record["interaction"], "interaction");
    // Of the 150 ms window 100 ms are used, leaving 50 ms. The tolerance covers the time that
    // passes between setting the fields and reading them.
    EXPECT_NEAR(record["interaction_quiet_us_remaining"].get<double>(), 50'000, 5'000);
    EXPECT_NEAR(record["ui_waiting_for_interaction_us"].get<double>(), 700'000, 5'000);
    EXPECT_EQ(record["ui_yield_us_remaining"], 0);
    EXPECT_TRUE(record["analysis_block_reason"].is_null());
}

TEST(ResponsivenessDiagnosticsTest, OnlyAnEmptyObjectIsAccepted) {
    auto tracker = quiet_tracker();
    EXPECT_TRUE(inspect_responsiveness(*tracker, Json::object()).has_value());
    // A null is refused like any other wrong value, so a caller without arguments still has to
    // send an empty object.
    for (const Json& arguments :
         {Json(nullptr), Json::array(), Json("x"), Json(1), Json{{"a", 1}}}) {
        EXPECT_EQ(inspect_responsiveness(*tracker, arguments).error().message,
                  "No arguments are accepted.");
    }
}

TEST(UiStepRingTest, PacksEntriesAndKeepsPeaks) {
    UiStepRing ring;
    ring.record(UiStepPhase::commit, 0, 2us, 5us);
    ring.record(UiStepPhase::capture_setup, 0, 100s, 100s);  // capped at 65,535
    const Json summary = ring.summary();
    EXPECT_EQ(summary["retained"], 2);
    // The second entry comes first here because steps are ranked by size, not by when they were
    // recorded.
    EXPECT_EQ(summary["largest_steps"][0], (Json{{"phase", "capture_setup"},
                                                 {"location", 0},
                                                 {"total_us", 65'535},
                                                 {"body_us", 65'535}}));
    EXPECT_EQ(summary["phase_peaks"].size(), 2u);
    EXPECT_EQ(summary["phase_peaks"][0]["phase"], "commit");
    // A number that matches no phase gets a fixed name in place of a failure.
    EXPECT_EQ(ui_step_phase_name(29), "unknown");
}

}  // namespace
}  // namespace kelvanor::application
