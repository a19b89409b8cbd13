/*
 * Checks that points held for a lap on a scatter plot are refreshed with no more pairing than the
 * series demand. Two channel traces read their series from a fake environment, and
 * refresh_lap_points pairs them into an optional that the test carries from call to call. Each
 * growth or rewrite goes through change(), which updates the environment, and then through
 * extend_lap_series on the traces concerned. The result names the path taken, and the held points
 * are compared with a pairing made afresh from the same series.
 */
#include "kelvanor-desk-model/scatter/scatter_lap_refresh.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "support/test_app.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;
using traces::ChannelTrace;
using traces::LapChange;
using traces::LapData;
using traces::TraceLap;
using traces::TraceLapKind;

constexpr std::uint64_t live_id = 99;

// A lap being recorded, drawn by an X trace (speed) and a Y trace (heading): the VBO run's first
// lap cut after its first samples, grown or rewritten by the test.
struct LiveScatterLap : ::testing::Test {
    kui::TestApp app;
    traces::test::FakeEnvironment environment;
    // Stays uncut for the whole test; lap_with copies it and shortens the copy, so a lap can grow
    // again from the full one.
    telemetry::LapPtr whole = traces::test::vbo_laps().laps.at(0);
    TraceLap live{TraceLapKind::Live, live_id};
    // Sample count and revision of the lap the environment holds now. change() moves both forward
    // together, so tests read samples to place the next change.
    std::uint64_t samples = 500;
    std::uint64_t revision = 1;

    LiveScatterLap() {
        environment.laps[live_id] = LapData{lap_with(samples), revision};
        environment.selected = {live};
    }
    telemetry::LapPtr lap_with(std::uint64_t count) const {
        auto lap = std::make_shared<telemetry::Lap>(*whole);
        // The end includes the last sample: 500 samples end at start + 499.
        lap->end = lap->start + static_cast<double>(count - 1);
        return lap;
    }
    ChannelTrace trace_of(BaseChannel channel) {
        traces::PersistedTelemetryPlotChannel record;
        record.channel = Channel(channel);
        ChannelTrace trace(record, true, app.app(), environment);
        // Lets the work queued by the new trace finish, so its series for the live lap can be read
        // as soon as the trace is returned.
        app.run_until_parked();
        return trace;
    }
    // The lap's samples from `from` to the end were recorded again (`more` of them new).
    LapChange change(std::uint64_t from, std::uint64_t more, std::uint8_t kind) {
        LapChange c;
        c.lap_id = live_id;
        c.kind = kind;
        // Must be taken before samples grows. With 500 samples, change(300, 40, 3) gives a
        // previous count of 500, a new count of 540, a changed range of 300 to 540, and revision 2
        // if it is the first change.
        c.previous_sample_count = samples;
        samples += more;
        c.sample_count = samples;
        c.changed_from = from;
        c.changed_to = samples;
        c.revision = ++revision;
        // The environment gets the new lap under the same revision as the change, before the test
        // extends any trace with it.
        environment.laps[live_id] = LapData{lap_with(samples), revision};
        return c;
    }
    // The points a lap paired whole from the traces' series as they are now.
    std::vector<ScatterSample> paired_whole(ChannelTrace& x, ChannelTrace& y) {
        // Both series must exist, since they are dereferenced unchecked; that holds for the live
        // lap once trace_of has returned.
        return pair_series(*x.lap_series(live), *y.lap_series(live));
    }
};

void expect_same_points(const std::vector<ScatterSample>& got,
                        const std::vector<ScatterSample>& expected) {
    // Leaves this helper on a size mismatch, so the loop can't index past the shorter vector.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].carried, expected[i].carried) << i;
        EXPECT_EQ(got[i].x, expected[i].x) << i;
        EXPECT_EQ(got[i].y, expected[i].y) << i;
    }
}

TEST_F(LiveScatterLap, AGrowingLapKeepsItsPointsAndPairsOnlyTheNewSamples) {
    ChannelTrace x = trace_of(BaseChannel::Speed);
    ChannelTrace y = trace_of(BaseChannel::Heading);
    std::optional<ScatterLapPoints> held;
    ASSERT_EQ(refresh_lap_points(held, x, y, live), ScatterLapRefresh::whole);
    EXPECT_EQ(refresh_lap_points(held, x, y, live), ScatterLapRefresh::unchanged);
    const std::size_t before = held->entry.points().size();
    ASSERT_GT(before, 0u);
    held->entry.dirty_from.reset();  // the point layer took every point

    // Three changes of 60 take the lap from 500 to 680 samples with no refresh in between, so the
    // single refresh below has to catch up with all of them.
    for (int frame = 0; frame < 3; ++frame) {
        const LapChange grown = change(samples, 60, 0);
        ASSERT_TRUE(x.extend_lap_series(grown));
        ASSERT_TRUE(y.extend_lap_series(grown));
    }
    EXPECT_EQ(refresh_lap_points(held, x, y, live), ScatterLapRefresh::tail);
    // Points are only appended here, so the first dirty index equals the old point count.
    EXPECT_EQ(held->entry.dirty_from, before) << "the points kept are not paired again";
    expect_same_points(held->entry.points(), paired_whole(x, y));
    // Bounds widened by a tail must equal those of an entry built from all points at once.
    EXPECT_EQ(held->entry.bounds(), LapPointEntry::build({}, paired_whole(x, y)).bounds());
    EXPECT_EQ(refresh_lap_points(held, x, y, live), ScatterLapRefresh::unchanged);
}

TEST_F(LiveScatterLap, ARewrittenTailIsPairedAgainFromItsFirstSample) {
    ChannelTrace x = trace_of(BaseChannel::Speed);
    ChannelTrace y = trace_of(BaseChannel::Heading);
    std::optional<ScatterLapPoints> held;
    ASSERT_EQ(refresh_lap_points(held, x, y, live), ScatterLapRefresh::whole);
    held->entry.dirty_from.reset();
    const std::size_t before = held->entry.points().size();

    // Only the X side is rewritten: its last 200 samples, with 40 more.
    const LapChange rewrite = change(samples - 200, 40, 3);
    ASSERT_TRUE(x.extend_lap_series(rewrite));
    EXPECT_EQ(refresh_lap_points(held, x, y, live), ScatterLapRefresh::tail);
    ASSERT_TRUE(held->entry.dirty_from);
    EXPECT_LT(*held->entry.dirty_from, before) << "the rewrite reached behind the last point";
    EXPECT_GT(*held->entry.dirty_from, 0u) << "the points before it are kept";
    expect_same_points(held->entry.points(), paired_whole(x, y));
}

TEST_F(LiveScatterLap, ASeriesComputedAgainPairsTheWholeLapAndAMissingOneKeepsThePoints) {
    ChannelTrace x = trace_of(BaseChannel::Speed);
    ChannelTrace y = trace_of(BaseChannel::Heading);
    std::optional<ScatterLapPoints> held;
    ASSERT_EQ(refresh_lap_points(held, x, y, live), ScatterLapRefresh::whole);
    const auto points = held->entry.points();

    // Equal values in a different series still force a whole pairing, which is why the result is
    // whole although the points come out the same.
    ChannelTrace y_again = trace_of(BaseChannel::Heading);  // the same inputs, a new series
    EXPECT_EQ(refresh_lap_points(held, x, y_again, live), ScatterLapRefresh::whole);
    expect_same_points(held->entry.points(), points);

    const TraceLap elsewhere{TraceLapKind::Recorded, 1};
    std::optional<ScatterLapPoints> none;
    EXPECT_EQ(refresh_lap_points(none, x, y, elsewhere), ScatterLapRefresh::missing);
    EXPECT_FALSE(none);
    // A missing series leaves the points already held in place, while an empty optional stays
    // empty.
    EXPECT_EQ(refresh_lap_points(held, x, y, elsewhere), ScatterLapRefresh::missing);
    expect_same_points(held->entry.points(), points);
}

}  // namespace
}  // namespace kelvanor::desk
