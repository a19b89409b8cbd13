// A trace whose last refresh found every lap's cache finished and kept skips the next refresh
// while its environment's reads mark stands: skipped or not, it ends as a full refresh leaves it,
// and a change of what it reads, or of the trace itself, is still seen.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "support/test_app.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using telemetry::LapAxis;
using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;
using telemetry::scripting::ComputedChannel;
using test::FakeEnvironment;

PersistedTelemetryPlotChannel settled_record(Channel channel) {
    PersistedTelemetryPlotChannel record;
    record.channel = std::move(channel);
    return record;
}

// One frame of a table's column: the extra laps followed, then the frame's refresh.
void column_frame(ChannelTrace& trace) {
    // The extra laps come first so that the refresh after them already covers a lap that has just
    // joined.
    trace.sync_extra_laps();
    trace.refresh_unless_gated();
}

struct SettledTrace : ::testing::Test {
    kui::TestApp app;
    FakeEnvironment environment;

    void SetUp() override {
        // The fourth lap is left out of the enabled ones so that a test can add it later. The two
        // selected laps are among these three, so a trace of all laps draws three.
        environment.enabled = {environment.all.at(0), environment.all.at(1), environment.all.at(2)};
        // A mark with a value lets a trace skip refreshes; without one the environment cannot tell
        // whether its reads changed, and each refresh reads everything.
        environment.mark = 1;
    }
    // The environment is passed in because one test runs two traces side by side, each on its own
    // copy.
    ChannelTrace all_laps_trace(FakeEnvironment& env, Channel channel = BaseChannel::Speed) {
        ChannelTrace trace(settled_record(std::move(channel)), true, app.app(), env);
        trace.set_laps(DrawnLaps::All);
        trace.set_extra_lap_limit(std::nullopt);
        // The first frame only starts the computations and the app then finishes them. The second
        // frame is the one that finds every cache finished and so settles the trace; without it,
        // the first refresh in a test would still read the laps.
        column_frame(trace);
        app.run_until_parked();
        column_frame(trace);
        return trace;
    }
};

TEST_F(SettledTrace, ARefreshReadsNothingWhileTheMarkStandsAndEverythingOnceItMoves) {
    ChannelTrace trace = all_laps_trace(environment);
    environment.lap_reads = 0;
    trace.refresh_unless_gated();
    EXPECT_EQ(environment.lap_reads, 0) << "settled: nothing is read again";
    // The count is still 0 here, so the 3 expected below are the reads of a single refresh, one
    // per drawn lap.
    ++*environment.mark;
    trace.refresh_unless_gated();
    EXPECT_EQ(environment.lap_reads, 3) << "a new mark: every drawn lap is read";

    // Without a mark neither of the two refreshes may be skipped: 2 refreshes of 3 drawn laps make
    // 6 reads.
    environment.mark.reset();
    environment.lap_reads = 0;
    trace.refresh_unless_gated();
    trace.refresh_unless_gated();
    EXPECT_EQ(environment.lap_reads, 6) << "an environment that cannot tell is always read";
}

TEST_F(SettledTrace, OnlyARefreshOfFinishedCachesSettlesAndTheTracesOwnChangesUnsettleIt) {
    ChannelTrace trace(settled_record(BaseChannel::Speed), true, app.app(), environment);
    environment.lap_reads = 0;
    trace.refresh_unless_gated();
    EXPECT_EQ(environment.lap_reads, 2) << "its laps still compute: a refresh looks at them";
    app.run_until_parked();
    // This refresh sees both results for the first time and settles the trace. It reads the laps
    // itself, so the count is set back only after it.
    trace.refresh_unless_gated();
    environment.lap_reads = 0;
    trace.refresh_unless_gated();
    EXPECT_EQ(environment.lap_reads, 0);

    // The mark does not move here: the trace has to notice its own change. Two selected laps and
    // one extra make 3 reads, and only the extra one needs a computation, the third in all.
    trace.set_extra_laps({environment.all.at(3)});
    trace.refresh_unless_gated();
    EXPECT_EQ(environment.lap_reads, 3) << "a lap of its own: the drawn laps are read again";
    EXPECT_EQ(trace.computations_started(), 3u) << "and the new lap computed";
}

// Each change made to two environments alike, the marked one's mark moved with it (none moved
// for "nothing"): the trace that may skip ends with the same computations and series as the
// trace that always refreshes in full.
TEST_F(SettledTrace, ASkippedRefreshEndsAsAFullRefreshForEveryChangeOfTheReads) {
    struct Case {
        std::string name;
        // Only the delta case needs a channel of its own, since a speed series does not depend on
        // the reference lap.
        Channel channel;
        std::function<void(FakeEnvironment&)> change;
    };
    const std::vector<Case> cases = {
        {"nothing", BaseChannel::Speed, [](FakeEnvironment&) {}},
        {"a lap's data moved on", BaseChannel::Speed,
         [](FakeEnvironment& e) { ++e.laps.at(e.all.at(1).identity).revision; }},
        {"a lap of the outings added", BaseChannel::Speed,
         [](FakeEnvironment& e) { e.enabled.push_back(e.all.at(3)); }},
        {"a lap of the outings gone", BaseChannel::Speed,
         [](FakeEnvironment& e) { e.enabled.pop_back(); }},
        {"a lap's data released", BaseChannel::Speed,
         [](FakeEnvironment& e) { e.laps.erase(e.all.at(2).identity); }},
        {"another lap selected", BaseChannel::Speed,
         [](FakeEnvironment& e) { e.selected.push_back(e.all.at(3)); }},
        {"another x-axis", BaseChannel::Speed, [](FakeEnvironment& e) { e.axis = LapAxis::Time; }},
        {"other units", BaseChannel::Speed,
         [](FakeEnvironment& e) { e.units = UnitSet::Imperial; }},
        {"a reference lap for a delta", ComputedChannel::DeltaT,
         [](FakeEnvironment& e) { e.reference = e.all.at(0); }},
    };
    for (const Case& c : cases) {
        // Both copies are taken from the fixture's environment for each case, so changes from one
        // case do not reach the next.
        FakeEnvironment marked = environment;
        FakeEnvironment plain = environment;
        // Without a mark this trace refreshes in full every time and serves as the measure for the
        // one that may skip.
        plain.mark.reset();
        ChannelTrace skipping = all_laps_trace(marked, c.channel);
        ChannelTrace full = all_laps_trace(plain, c.channel);
        c.change(marked);
        c.change(plain);
        // The mark is the promise that the reads are unchanged. If it stood still after a real
        // change, the marked trace would rightly keep its old series and the comparison would
        // fail.
        if (c.name != "nothing")
            ++*marked.mark;
        // The first frame sees the change and starts what is needed, the second finds the results
        // in, and the third can be skipped by the marked trace.
        for (int frame = 0; frame < 3; ++frame) {
            column_frame(skipping);
            column_frame(full);
            app.run_until_parked();
        }
        EXPECT_EQ(skipping.computations_started(), full.computations_started()) << c.name;
        const std::vector<TraceLap> drawn = full.drawn_laps();
        // The order of the laps is compared as well, and a difference ends the test because the
        // loop below looks up the same laps in both traces.
        ASSERT_EQ(skipping.drawn_laps(), drawn) << c.name;
        for (const TraceLap& lap : drawn) {
            const LapSeries* a = skipping.lap_series(lap);
            const LapSeries* b = full.lap_series(lap);
            // A lap may have no series, but then it must have none in both traces. This also makes
            // the check of one pointer enough before both are read.
            ASSERT_EQ(a != nullptr, b != nullptr) << c.name << ", lap " << lap.identity;
            if (a) {
                EXPECT_EQ(a->points(), b->points()) << c.name << ", lap " << lap.identity;
            }
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk::traces
