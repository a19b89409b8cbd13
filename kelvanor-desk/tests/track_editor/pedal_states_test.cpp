#include "kelvanor-desk/track_editor/pedal_states.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "telemetry_files/small_files.hpp"

namespace kelvanor::desk {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct PedalCase {
    std::optional<double> throttle;
    std::optional<double> brake;
    PedalState expected;
};

TEST(PedalStates, TheLargerPedalWinsWithItsClampedValue) {
    const std::vector<PedalCase> cases = {
        {0.7, 0.7, {PedalKind::throttle, 0.7}},
        {0.0, 0.0, {PedalKind::neither, 0.0}},
        {0.2, 1.4, {PedalKind::brake, 1.0}},
        {std::nullopt, 0.3, {PedalKind::brake, 0.3}},
        {nan, std::nullopt, {PedalKind::neither, 0.0}},
        {1.5, -2.0, {PedalKind::throttle, 1.0}},
    };
    for (const PedalCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.throttle.value_or(-1) << " / " << c.brake.value_or(-1));
        EXPECT_EQ(pedal_state_of(c.throttle, c.brake), c.expected);
    }
}

TEST(PedalStates, AccelerationIsScaledToTheLargestOfItsSide) {
    const std::vector<std::optional<double>> values = {2.0, 4.0,          -1.0, -0.5,
                                                       0.0, std::nullopt, nan};
    const auto states = signed_pedal_states(values);
    ASSERT_EQ(states.size(), values.size());
    EXPECT_EQ(states[0], (PedalState{PedalKind::throttle, 0.5}));
    EXPECT_EQ(states[1], (PedalState{PedalKind::throttle, 1.0}));
    EXPECT_EQ(states[2], (PedalState{PedalKind::brake, 1.0}));
    EXPECT_EQ(states[3], (PedalState{PedalKind::brake, 0.5}));
    EXPECT_EQ(states[4].kind, PedalKind::neither);
    EXPECT_EQ(states[5].kind, PedalKind::neither);
    EXPECT_EQ(states[6].kind, PedalKind::neither);
    // Never decelerating: nothing is braking.
    const std::vector<std::optional<double>> onward = {0.0, 1.0, 3.0};
    for (const PedalState& s : signed_pedal_states(onward))
        EXPECT_NE(s.kind, PedalKind::brake);
}

// A lap's pedals are read sample by sample from the channels its file binds to the throttle and
// brake: an integer brake counts by its value, a sample without a throttle value as released.
TEST(PedalStates, ALapReadsEachSamplesThrottleAndBrakeFromItsFile) {
    using namespace telemetry::testing;
    auto samples =
        samples_with({0, 1, 2, 3}, {float_channel("pedal", {0.8, std::nullopt, 0.1, 0.0}),
                                    int_channel("stop", {0, 0, 1, std::nullopt})});
    ASSERT_TRUE(
        samples.mandatory_channel_names.set(telemetry::LabeledChannel::Throttle, named("pedal")));
    ASSERT_TRUE(
        samples.mandatory_channel_names.set(telemetry::LabeledChannel::Brake, named("stop")));
    telemetry::Lap lap;
    lap.file = std::make_shared<const telemetry::TelemetryFile>(build(std::move(samples)));
    lap.start = 0.5;
    lap.end = 3.0;
    const auto states = lap_pedal_states(lap);
    ASSERT_TRUE(states);
    EXPECT_EQ(*states,
              (std::vector<PedalState>{
                  {PedalKind::neither, 0.0}, {PedalKind::brake, 1.0}, {PedalKind::neither, 0.0}}));
}

// A lap recording its longitudinal acceleration, 2 m between samples: each value is averaged
// with the samples within 3 m of it (its two neighbours) before it is scaled, so a lone jolt
// colours its neighbours too; a lap without distances keeps the values as recorded.
TEST(PedalStates, TheAccelerationIsAveragedOverThreeMetresEitherWay) {
    using namespace telemetry::testing;
    struct Case {
        const char* what;
        std::vector<std::optional<double>> distances;
        std::vector<PedalKind> kinds;
    };
    const auto T = PedalKind::throttle, B = PedalKind::brake, N = PedalKind::neither;
    const std::vector<Case> cases = {
        {"averaged", {0, 2, 4, 6, 8, 10, 12, 14, 16}, {N, T, T, T, B, B, B, N, N}},
        {"no distance", std::vector<std::optional<double>>(9), {N, N, T, N, N, B, N, N, N}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto samples = samples_with({0, 1, 2, 3, 4, 5, 6, 7, 8},
                                    {float_channel("ax", {0, 0, 6, 0, 0, -3, 0, 0, nan})});
        replace_channel(samples,
                        float_channel("distance", c.distances, telemetry::CanonicalUnit::Distance));
        ASSERT_TRUE(samples.mandatory_channel_names.set(telemetry::LabeledChannel::LongitudinalG,
                                                        named("ax")));
        telemetry::Lap lap;
        lap.file = std::make_shared<const telemetry::TelemetryFile>(build(std::move(samples)));
        lap.start = 0.0;
        lap.end = 8.0;
        const auto states = lap_pedal_states(lap);
        ASSERT_TRUE(states);
        ASSERT_EQ(states->size(), c.kinds.size());
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            EXPECT_EQ((*states)[i].kind, c.kinds[i]) << i;
            if (c.kinds[i] != N) {
                EXPECT_DOUBLE_EQ((*states)[i].intensity, 1.0) << i;
            }
        }
    }
}

// A lap that lost its position for two samples, 1 m apart: the outline of an existing track
// takes, at each distance, the pedals of the sample driven there, the braking in the dropout
// included, not those of the samples at its edges.
TEST(PedalStates, AnOutlineTakesThePedalsDrivenWhereTheLapHadNoPosition) {
    using namespace telemetry::testing;
    auto samples =
        samples_with({0, 1, 2, 3, 4, 5, 6}, {float_channel("pedal", {1, 1, 1, 0, 0, 1, 1}),
                                             float_channel("stop", {0, 0, 0, 1, 1, 0, 0})});
    replace_channel(samples, float_channel("latitude", {0, 0, 0, std::nullopt, std::nullopt, 0, 0},
                                           telemetry::CanonicalUnit::Angle));
    ASSERT_TRUE(
        samples.mandatory_channel_names.set(telemetry::LabeledChannel::Throttle, named("pedal")));
    ASSERT_TRUE(
        samples.mandatory_channel_names.set(telemetry::LabeledChannel::Brake, named("stop")));
    telemetry::Lap lap;
    lap.file = std::make_shared<const telemetry::TelemetryFile>(build(std::move(samples)));
    lap.start = 0.0;
    lap.end = 6.0;
    const std::vector<double> outline = {0.0, 2.2, 3.0, 3.9, 5.0, 6.0};
    const auto T = PedalState{PedalKind::throttle, 1.0}, B = PedalState{PedalKind::brake, 1.0};
    EXPECT_EQ(pedal_states_along(&lap, outline), (std::vector<PedalState>{T, T, B, B, T, T}));
    // The outline built from the lap itself has no point in the dropout.
    EXPECT_EQ(lap_pedal_states(lap)->size(), 5u);
}

TEST(PedalStates, AColourShowsWithTheSquareRootOfThePressure) {
    EXPECT_FLOAT_EQ(pedal_alpha(0.25), 0.725F);
    EXPECT_FLOAT_EQ(pedal_alpha(1.0), 1.0F);
    EXPECT_FLOAT_EQ(pedal_alpha(3.0), 1.0F);
    for (const double none : {0.0, -0.5, nan, std::numeric_limits<double>::infinity()})
        EXPECT_FLOAT_EQ(pedal_alpha(none), 0.0F) << none;
}

}  // namespace
}  // namespace kelvanor::desk
