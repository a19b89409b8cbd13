#include <gtest/gtest.h>

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "support/test_app.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using telemetry::scripting::BaseChannel;

struct StagedFixture : ::testing::Test {
    kui::TestApp app;
    test::FakeEnvironment environment;
    std::shared_ptr<RefreshDeadline> deadline = std::make_shared<RefreshDeadline>();

    StagedFixture() { deadline->deadline_ms = environment.now + 1000; }

    // The gate's watcher looks at it every 25 ms: a swap or a drop reaches the waiting
    // computations at its next look, all at once.
    void next_gate_look() { app.advance_clock(application::activation_watch_period); }

    ChannelTrace staged_trace() {
        PersistedTelemetryPlotChannel record;
        record.channel = BaseChannel::Speed;
        ChannelTrace trace(record, false, app.app(), environment);
        trace.stage(deadline);
        return trace;
    }
    // The live trace a staged one is swapped into.
    ChannelTrace shown_trace() {
        PersistedTelemetryPlotChannel record;
        record.channel = BaseChannel::Speed;
        return ChannelTrace(record, true, app.app(), environment);
    }
};

// A lap that needs a computation costs two calls: one requests it, one installs it. Once its
// cache is valid, a call returns at once and computes nothing.
TEST_F(StagedFixture, ALapIsRequestedThenInstalledAndAValidCacheCostsOneCall) {
    ChannelTrace trace = staged_trace();
    const TraceLap lap = environment.all[0];
    EXPECT_FALSE(trace.advance_staged_refresh(lap));
    EXPECT_TRUE(trace.has_pending_cache());
    EXPECT_EQ(trace.computations_started(), 1u);
    EXPECT_EQ(trace.lap_cache(lap), nullptr) << "not installed before the next call";
    EXPECT_TRUE(trace.advance_staged_refresh(lap));
    EXPECT_FALSE(trace.has_pending_cache());
    EXPECT_TRUE(trace.advance_staged_refresh(lap));
    EXPECT_EQ(trace.computations_started(), 1u);
    EXPECT_FALSE(trace.has_pending_cache());
    // The computation waits until the trace is swapped in.
    app.run_until_parked();
    EXPECT_EQ(trace.lap_series(lap), nullptr);
    ChannelTrace shown = shown_trace();
    ChannelTrace old = shown.replace_state(std::move(trace));
    app.run_until_parked();
    EXPECT_EQ(shown.lap_series(lap), nullptr) << "the gate opens at its watcher's next look";
    next_gate_look();
    EXPECT_NE(shown.lap_series(lap), nullptr);
}

// A trace built ahead and dropped before it is swapped in computes nothing.
TEST_F(StagedFixture, AComputationOfATraceDroppedBeforeTheSwapGivesNoResult) {
    const TraceLap lap = environment.all[0];
    LapCacheHandle cache;
    {
        ChannelTrace trace = staged_trace();
        EXPECT_FALSE(trace.advance_staged_refresh(lap));
        EXPECT_TRUE(trace.advance_staged_refresh(lap));
        cache = trace.lap_cache(lap);
        ASSERT_NE(cache, nullptr);
        app.run_until_parked();
        next_gate_look();
        EXPECT_TRUE(cache->running) << "waiting for the swap";
    }
    next_gate_look();
    EXPECT_FALSE(cache->running);
    EXPECT_FALSE(cache->result);
}

// Retiring a staged trace releases one thing per step: the waiting cache first, then each lap's
// cache; its computations waiting for a swap end at the first step.
TEST_F(StagedFixture, RetiringReleasesTheWaitingCacheThenOneLapCachePerStep) {
    ChannelTrace trace = staged_trace();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(trace.advance_staged_refresh(environment.all[i]));
        EXPECT_TRUE(trace.advance_staged_refresh(environment.all[i]));
    }
    EXPECT_FALSE(trace.advance_staged_refresh(environment.all[2]));
    ASSERT_TRUE(trace.has_pending_cache());
    const LapCacheHandle installed = trace.lap_cache(environment.all[0]);
    ASSERT_NE(installed, nullptr);
    app.run_until_parked();
    ASSERT_TRUE(installed->running) << "waiting for the swap";

    EXPECT_FALSE(trace.retire_step());
    EXPECT_FALSE(trace.has_pending_cache());
    next_gate_look();
    EXPECT_FALSE(installed->running);
    EXPECT_FALSE(installed->result);
    EXPECT_FALSE(trace.retire_step());
    EXPECT_FALSE(trace.retire_step());
    EXPECT_TRUE(trace.retire_step());
}

// A staged refresh of many laps starts one computation; the rest wait for later steps.
TEST_F(StagedFixture, ARefreshStartsOneComputationAtATime) {
    ChannelTrace trace = staged_trace();
    trace.refresh_series({environment.all[0], environment.all[1], environment.all[2]}, false);
    EXPECT_EQ(trace.computations_started(), 1u);
    EXPECT_TRUE(trace.advance_staged_refresh(environment.all[0]));
    EXPECT_FALSE(trace.advance_staged_refresh(environment.all[1]));
    EXPECT_EQ(trace.computations_started(), 2u);
}

// A refresh that parks a lap's cache stops there: the laps after it and the laps no longer
// asked for wait for the steps that follow, so an installed lap is not dropped meanwhile.
TEST_F(StagedFixture, ARefreshStopsAtTheParkedCacheAndPrunesNothing) {
    ChannelTrace trace = staged_trace();
    const TraceLap installed = environment.all[0];
    EXPECT_FALSE(trace.advance_staged_refresh(installed));
    EXPECT_TRUE(trace.advance_staged_refresh(installed));
    ASSERT_NE(trace.lap_cache(installed), nullptr);
    trace.refresh_series({environment.all[1], environment.all[2]}, true);
    EXPECT_TRUE(trace.has_pending_cache());
    EXPECT_EQ(trace.computations_started(), 2u);
    EXPECT_NE(trace.lap_cache(installed), nullptr) << "not pruned while a cache is parked";
}

// Once the frame's time is up, the waiting cache is dropped and nothing is installed; the lap is
// asked for again when the deadline allows.
TEST_F(StagedFixture, ALapsedDeadlineDropsTheWaitingCache) {
    ChannelTrace trace = staged_trace();
    const TraceLap lap = environment.all[0];
    EXPECT_FALSE(trace.advance_staged_refresh(lap));
    environment.now = deadline->deadline_ms;
    EXPECT_TRUE(trace.advance_staged_refresh(lap));
    EXPECT_FALSE(trace.has_pending_cache());
    EXPECT_EQ(trace.lap_cache(lap), nullptr);
    EXPECT_TRUE(trace.advance_staged_refresh(lap)) << "nothing is requested while time is up";
    EXPECT_EQ(trace.computations_started(), 1u);
    deadline->released = true;
    EXPECT_FALSE(trace.advance_staged_refresh(lap));
    EXPECT_TRUE(trace.advance_staged_refresh(lap));
    EXPECT_EQ(trace.computations_started(), 2u);
    ChannelTrace shown = shown_trace();
    ChannelTrace old = shown.replace_state(std::move(trace));
    next_gate_look();
    EXPECT_NE(shown.lap_series(lap), nullptr);
}

// A trace that is not staged installs its caches as it refreshes: each call is one step.
TEST_F(StagedFixture, AnUnstagedTraceNeedsOneCallPerLap) {
    PersistedTelemetryPlotChannel record;
    record.channel = BaseChannel::Speed;
    ChannelTrace trace(record, false, app.app(), environment);
    EXPECT_TRUE(trace.advance_staged_refresh(environment.all[0]));
    EXPECT_NE(trace.lap_cache(environment.all[0]), nullptr);
}

}  // namespace
}  // namespace kelvanor::desk::traces
