/*
 * Checks where the timings of UI and channel steps end up: in a UiTimingRing, and in the
 * responsiveness figures. The first test fills a ring directly through record_ui_timing, the
 * second lets a staged ChannelTrace produce the samples, and the third records through a
 * UiStepTimer. In the last two the app's globals are the link between the code that times a step
 * and the objects that the test reads, so they are set before the trace or timer is made.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/traces/ui_timing_ring.hpp"
#include "support/test_app.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using namespace std::chrono_literals;

TEST(UiTimingRing, KeepsTheLast256SamplesInWholeMillisecondsAndTheLargest) {
    UiTimingRing ring;
    // Both durations are rounded up to whole milliseconds: 1us becomes 1 and 2001us becomes 3. The
    // category is kept as its number, 16 here.
    record_ui_timing(ring, UiTimingCategory::channel_cache, 1us, 2001us, 7);
    EXPECT_EQ(ring.samples[0],
              (UiTimingSample{.category = 16, .tag = 7, .first_ms = 1, .second_ms = 3}));
    // 100s is 100,000 ms, more than the 65,535 that the field is held to. Without the cap, a
    // 16-bit field would wrap to 34,464.
    record_ui_timing(ring, UiTimingCategory::channel_spawn, 100s, 0ns);
    EXPECT_EQ(ring.samples[1].first_ms, 65535u) << "capped";
    EXPECT_EQ(ring.samples[1].second_ms, 0u);
    // Two samples are in the ring already, so these bring the total to 257. The last one lands in
    // slot 256 % 256 = 0 and replaces the sample tagged 7.
    for (int k = 0; k < 255; ++k)
        record_ui_timing(ring, UiTimingCategory::channel_cache, 1ms, 0ns);
    // The counter counts the samples ever recorded, not the slots in use, so it runs past 256.
    EXPECT_EQ(ring.counter.load(), 257u);
    EXPECT_EQ(ring.samples[0].first_ms, 1u) << "the 257th sample took the first slot";
    EXPECT_EQ(ring.samples[0].tag, 0u);
    // The largest samples are kept apart from the slots. The channel_cache sample tagged 7, with 1
    // and 3 ms, still leads its category although its slot has been overwritten.
    ASSERT_TRUE(ring.largest);
    EXPECT_EQ(ring.largest->category, 15u);
    ASSERT_TRUE(ring.largest_by_category[16]);
    EXPECT_EQ(ring.largest_by_category[16]->tag, 7u);
}

// A staged trace times the request of a lap's computation in three steps ("channel_context",
// "channel_capture", "channel_spawn") and the install of its cache under "channel_cache"; a
// trace that is shown at once times nothing.
TEST(UiTimingRing, AStagedTraceRecordsItsRequestStepsAndEachInstalledCache) {
    kui::TestApp app;
    // The test keeps its own pointer to the ring, so it can read what the trace records through
    // the global.
    const auto installed = std::make_shared<UiTimingRing>();
    app.app().set_global(UiTimingRingGlobal{.ring = installed});
    const auto figures = application::Responsiveness::create();
    app.app().set_global(ChannelStepFigures{.tracker = figures});
    test::FakeEnvironment environment;
    PersistedTelemetryPlotChannel record;
    record.channel = telemetry::scripting::BaseChannel::Speed;
    ChannelTrace shown(record, true, app.app(), environment);
    EXPECT_EQ(installed->counter.load(), 0u);

    ChannelTrace trace(record, false, app.app(), environment);
    trace.stage(nullptr);
    // The first call records the three request steps and returns false, as no cache is installed
    // yet. The second call, further down, installs it, returns true and adds the fourth sample.
    EXPECT_FALSE(trace.advance_staged_refresh(environment.all[0]));
    const UiTimingRing& ring = *installed;
    ASSERT_EQ(ring.counter.load(), 3u);
    EXPECT_EQ(ring.samples[0].category, 13u);
    EXPECT_EQ(ring.samples[1].category, 14u);
    EXPECT_EQ(ring.samples[2].category, 15u);
    EXPECT_TRUE(trace.advance_staged_refresh(environment.all[0]));
    EXPECT_EQ(ring.counter.load(), 4u);
    EXPECT_EQ(ring.samples[3].category, 16u);
    // The program's figures hold the same four steps under their channel phases.
    const auto steps = figures->channel_steps.summary();
    EXPECT_EQ(steps["retained"], 4) << steps.dump();
    std::vector<std::string> phases;
    for (const auto& peak : steps["phase_peaks"])
        phases.push_back(peak["phase"].get<std::string>());
    EXPECT_EQ(phases, (std::vector<std::string>{"channel_context", "channel_capture",
                                                "channel_spawn", "channel_cache"}));
    EXPECT_EQ(figures->ui_steps.summary()["retained"], 0) << "nothing of the UI's own steps";
    // Lets any work still queued on the app run while the trace and its environment are alive.
    app.run_until_parked();
}

// A track command's commit times its steps as the UI steps of the program's figures, under the
// commit phases their numbers name, and leaves the channel steps alone.
TEST(UiTimingRing, ATrackCommitsStepsAreUiStepsOfTheFigures) {
    kui::TestApp app;
    const auto figures = application::Responsiveness::create();
    app.app().set_global(ChannelStepFigures{.tracker = figures});
    UiStepTimer timer(&app.app());
    for (UiTimingCategory step :
         {UiTimingCategory::track_commit_checks, UiTimingCategory::track_commit_outings,
          UiTimingCategory::track_commit_channels, UiTimingCategory::track_commit_selection,
          UiTimingCategory::track_commit_track, UiTimingCategory::track_commit_lap_tracks})
        timer.record(step);
    const auto steps = figures->ui_steps.summary();
    EXPECT_EQ(steps["retained"], 6) << steps.dump();
    std::vector<std::string> phases;
    for (const auto& peak : steps["phase_peaks"])
        phases.push_back(peak["phase"].get<std::string>());
    // Six phases for six retained steps: if two steps were filed under one phase, this list would
    // be shorter than the count.
    EXPECT_EQ(phases, (std::vector<std::string>{"commit_validation", "commit_structure",
                                                "commit_publication", "commit_persistence",
                                                "commit_activation", "commit_swap"}));
    EXPECT_EQ(figures->channel_steps.summary()["retained"], 0);
}

}  // namespace
}  // namespace kelvanor::desk::traces
