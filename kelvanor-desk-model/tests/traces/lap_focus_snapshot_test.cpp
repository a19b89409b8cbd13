#include "kelvanor-desk-model/traces/lap_focus_snapshot.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "traces/trace_environment_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

using telemetry::LapAxis;
using telemetry::scripting::BaseChannel;
using telemetry::scripting::Channel;
using telemetry::scripting::ComputedChannel;

LapFocusSnapshot focus_on(TraceLap lap, std::optional<TraceLap> reference = std::nullopt) {
    LapFocusSnapshot focus{.kind = LapFocusKind::recorded_or_live,
                           .focused = focused_lap(lap, {.time = 0.5, .distance = 3.0}),
                           .mode = 9};  // the selection's mode never reaches a trace's result
    if (reference)
        focus.reference = focused_lap(*reference, {});
    return focus;
}

struct LapFocusFixture : ::testing::Test {
    kui::TestApp app;
    test::FakeEnvironment environment;

    ChannelTrace trace_of(std::optional<Channel> channel) {
        PersistedTelemetryPlotChannel record;
        record.channel = std::move(channel);
        return ChannelTrace(record, false, app.app(), environment);
    }
};

TEST_F(LapFocusFixture, OnlyAnAvailableChannelReadingTheReferenceKeepsTheFocusItWasBuiltWith) {
    struct Case {
        const char* name;
        std::optional<Channel> channel;
        bool keeps_own_copy;
    };
    const Case cases[] = {
        {"reads the reference lap", Channel(ComputedChannel::DeltaT), true},
        {"does not read the selection", Channel(BaseChannel::Speed), false},
        {"channel unavailable", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        environment.axis = LapAxis::Distance;
        environment.reference = environment.all[0];
        environment.focus = focus_on(environment.all[0], environment.all[0]);
        const ChannelTrace trace = trace_of(c.channel);
        environment.focus = focus_on(environment.all[1]);  // the selection moves on
        environment.axis = LapAxis::Time;

        const LapFocusSnapshot shown = trace.page_gate_snapshot();
        const LapFocusSnapshot& expected =
            c.keeps_own_copy ? focus_on(environment.all[0], environment.all[0]) : environment.focus;
        EXPECT_EQ(shown.focused, expected.focused);
        EXPECT_EQ(shown.reference, expected.reference);
        EXPECT_EQ(shown.mode, static_cast<std::uint8_t>(LapAxis::Distance))
            << "the trace's own mode, never the selection's";
    }
}

// The lateral offset reads the reference lap and is measured across a track: over laps timed
// without one it gives no values, so what it holds of the focus it was built with counts for
// nothing.
TEST_F(LapFocusFixture, AChannelTheDrawnLapsCannotGiveFollowsTheSelectionsFocus) {
    environment.reference = environment.all[0];
    environment.focus = focus_on(environment.all[0], environment.all[0]);
    const ChannelTrace trace = trace_of(Channel(ComputedChannel::LateralOffset));
    environment.focus = focus_on(environment.all[1]);
    ASSERT_EQ(trace.channel_state(), TraceChannelState::available);
    EXPECT_EQ(trace.page_gate_snapshot().focused, focus_on(environment.all[0]).focused);

    for (const TraceLap& lap : environment.selected) {
        auto untracked = std::make_shared<telemetry::Lap>(
            dynamic_cast<const telemetry::Lap&>(*environment.laps[lap.identity].view));
        untracked->projection.reset();
        environment.laps[lap.identity].view = std::move(untracked);
    }
    EXPECT_EQ(trace.channel_state(), TraceChannelState::unavailable);
    const LapFocusSnapshot shown = trace.page_gate_snapshot();
    EXPECT_EQ(shown.focused, environment.focus.focused);
    EXPECT_EQ(shown.reference, environment.focus.reference);
}

TEST_F(LapFocusFixture, WithoutAFocusOnlyTheKindAndTheTracesModeAreCopied) {
    environment.axis = LapAxis::TrackDistance;
    LapFocusSnapshot none = focus_on(environment.all[1], environment.all[0]);
    none.kind = LapFocusKind::none;  // leftovers in the other fields must not travel
    environment.focus = none;
    for (const auto& channel :
         {std::optional<Channel>(ComputedChannel::DeltaT), std::optional<Channel>()}) {
        const LapFocusSnapshot shown = trace_of(channel).page_gate_snapshot();
        EXPECT_EQ(shown,
                  (LapFocusSnapshot{.kind = LapFocusKind::none,
                                    .mode = static_cast<std::uint8_t>(LapAxis::TrackDistance)}));
    }
}

// A loading trace whose channel reads the reference follows a new one on its next refresh.
TEST_F(LapFocusFixture, FollowingANewReferenceLapTakesTheSelectionsFocusAlong) {
    environment.reference = environment.all[0];
    environment.focus = focus_on(environment.all[0], environment.all[0]);
    PersistedTelemetryPlotChannel record;
    record.channel = Channel(ComputedChannel::DeltaT);
    ChannelTrace trace(record, true, app.app(), environment);
    environment.reference = environment.all[1];
    environment.focus = focus_on(environment.all[1], environment.all[1]);
    EXPECT_EQ(trace.page_gate_snapshot().focused, focus_on(environment.all[0]).focused);
    trace.refresh_unless_gated();
    EXPECT_EQ(trace.page_gate_snapshot().focused, environment.focus.focused);
    EXPECT_EQ(trace.page_gate_snapshot().reference, environment.focus.reference);
}

}  // namespace
}  // namespace kelvanor::desk::traces
