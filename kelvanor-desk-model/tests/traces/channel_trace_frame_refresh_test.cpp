// The refresh a widget's frame starts: only while the trace is stale, at most once per whole
// second on the app's clock; a frame held back within the second has the view drawn again when
// the second is over, and a suspended trace is never refreshed. Another x axis or unit system is
// taken at once.

#include <gtest/gtest.h>

#include <chrono>

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "support/test_app.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using std::chrono::milliseconds;
using telemetry::scripting::BaseChannel;
using test::FakeEnvironment;

PersistedTelemetryPlotChannel speed_record() {
    PersistedTelemetryPlotChannel record;
    record.channel = BaseChannel::Speed;
    return record;
}

// The tests steer two inputs: the app's clock, moved by hand to the millisecond, and the
// environment, whose mark they raise to say that what the trace reads has changed.
struct FrameRefresh : ::testing::Test {
    kui::TestApp app;
    FakeEnvironment environment;

    // The tests raise the mark with ++*environment.mark, so it has to hold a value before any of
    // them runs.
    void SetUp() override { environment.mark = 1; }

    // A trace whose laps are computed and whose last frame refresh settled.
    ChannelTrace settled_trace() {
        ChannelTrace trace(speed_record(), true, app.app(), environment);
        EXPECT_TRUE(trace.refresh_stale_at_most_once_a_second()) << "never refreshed: stale";
        // The first refresh only starts the work; the laps it asks for come in here and make the
        // trace stale again. The whole second that follows is needed because the second refresh
        // would otherwise be held back. The clock then stands exactly at the last refresh, so the
        // tests count their milliseconds from there.
        app.run_until_parked();
        app.advance_clock(std::chrono::seconds(1));
        EXPECT_TRUE(trace.refresh_stale_at_most_once_a_second()) << "its laps came in";
        EXPECT_FALSE(trace.stale());
        return trace;
    }
    // Whether a frame now refreshes the trace, told by the laps it reads.
    bool frame_reads_laps(ChannelTrace& trace) {
        // Zeroed first so that only reads made by this one call count, not those of earlier
        // refreshes.
        environment.lap_reads = 0;
        trace.refresh_stale_at_most_once_a_second();
        return environment.lap_reads > 0;
    }
};

TEST_F(FrameRefresh, AStaleTraceIsRefreshedOncePerWholeSecond) {
    ChannelTrace trace = settled_trace();
    app.advance_clock(milliseconds(100));
    ++*environment.mark;  // what the trace reads changed
    ASSERT_TRUE(trace.stale());
    EXPECT_FALSE(frame_reads_laps(trace)) << "within the second of the last refresh";
    // 100 + 899 puts the clock at 999 ms, and the one millisecond added below reaches the full
    // 1000, so the limit is tested on both sides.
    app.advance_clock(milliseconds(899));
    EXPECT_FALSE(frame_reads_laps(trace)) << "999 ms after the last refresh";
    EXPECT_TRUE(trace.stale()) << "held back, the trace stays stale";
    app.advance_clock(milliseconds(1));
    EXPECT_TRUE(frame_reads_laps(trace)) << "a whole second after the last refresh";
    EXPECT_FALSE(trace.stale());
    ++*environment.mark;
    EXPECT_FALSE(frame_reads_laps(trace)) << "the refresh just made starts a new second";
}

TEST_F(FrameRefresh, ATraceThatReadsTheSameIsNotRefreshedHoweverLongAfter) {
    ChannelTrace trace = settled_trace();
    app.advance_clock(std::chrono::seconds(5));
    EXPECT_FALSE(frame_reads_laps(trace));
    // The mark stays as it was, so the trace can only notice this by comparing the axis itself.
    environment.axis = telemetry::LapAxis::Time;
    EXPECT_TRUE(trace.stale()) << "another x-axis is a change the mark need not tell";
    EXPECT_TRUE(frame_reads_laps(trace));
}

TEST_F(FrameRefresh, AnotherUnitSystemOrXAxisIsTakenWithinTheSecond) {
    struct Case {
        const char* name;
        void (*change)(FakeEnvironment&);
    };
    const Case cases[] = {
        {"unit system", [](FakeEnvironment& e) { e.units = test::UnitSet::Imperial; }},
        {"x axis", [](FakeEnvironment& e) { e.axis = telemetry::LapAxis::Time; }},
    };
    for (const Case& c : cases) {
        // The environment is not reset between cases: the second one starts with imperial units
        // already set. A newly settled trace has taken those in, which leaves the x axis as the
        // only difference.
        ChannelTrace trace = settled_trace();
        app.advance_clock(milliseconds(100));
        c.change(environment);
        ASSERT_TRUE(trace.stale()) << c.name;
        EXPECT_TRUE(trace.refresh_stale_at_most_once_a_second()) << c.name;
        EXPECT_EQ(trace.unit_system(), environment.units) << c.name << ": followed at once";
        EXPECT_EQ(trace.x_axis(), environment.axis) << c.name;
    }
}

TEST_F(FrameRefresh, AHeldBackFrameHasTheViewDrawnOnceWhenTheSecondIsOver) {
    ChannelTrace trace = settled_trace();
    // Lets work left over from settling finish, so that none of its redraws fall after the count
    // taken below.
    app.run_until_parked();
    app.advance_clock(milliseconds(300));
    ++*environment.mark;
    const int before = environment.redraws;
    trace.refresh_stale_at_most_once_a_second();
    trace.refresh_stale_at_most_once_a_second();
    app.advance_clock(milliseconds(699));
    EXPECT_EQ(environment.redraws, before) << "not before the second is over";
    // 300 + 699 + 1 makes 1000 ms since the last refresh. The wait is measured from that refresh,
    // not from the frames that were held back.
    app.advance_clock(milliseconds(1));
    EXPECT_EQ(environment.redraws, before + 1) << "one redraw for both held-back frames";
    EXPECT_TRUE(frame_reads_laps(trace)) << "the redrawn frame refreshes";
}

TEST_F(FrameRefresh, ARedrawDueAfterTheTraceWentAsksForNothing) {
    // Declared outside the block because the trace must be destroyed, with its redraw still due,
    // before the count is compared.
    int before = 0;
    {
        ChannelTrace trace = settled_trace();
        app.run_until_parked();
        ++*environment.mark;
        before = environment.redraws;
        trace.refresh_stale_at_most_once_a_second();
    }
    app.advance_clock(std::chrono::seconds(1));
    EXPECT_EQ(environment.redraws, before);
}

TEST_F(FrameRefresh, ASuspendedStaleTraceIsNeverRefreshed) {
    ChannelTrace live = settled_trace();
    ChannelTrace released =
        live.replace_state(ChannelTrace(speed_record(), false, app.app(), environment));
    app.run_until_parked();
    ++*environment.mark;
    // Two seconds rule out the once-a-second limit as the reason for the refusal, leaving only the
    // suspension.
    app.advance_clock(std::chrono::seconds(2));
    const int before = environment.redraws;
    EXPECT_FALSE(frame_reads_laps(released));
    EXPECT_FALSE(released.refresh_stale_at_most_once_a_second());
    // Gives a redraw that the refused calls might have scheduled time to come due before the count
    // is compared.
    app.advance_clock(std::chrono::seconds(2));
    EXPECT_FALSE(frame_reads_laps(released));
    EXPECT_EQ(environment.redraws, before) << "nor is a redraw asked for it";
}

}  // namespace
}  // namespace kelvanor::desk::traces
