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

TEST(PedalStates, AColourShowsWithTheSquareRootOfThePressure) {
    EXPECT_FLOAT_EQ(pedal_alpha(0.25), 0.725F);
    EXPECT_FLOAT_EQ(pedal_alpha(1.0), 1.0F);
    EXPECT_FLOAT_EQ(pedal_alpha(3.0), 1.0F);
    for (const double none : {0.0, -0.5, nan, std::numeric_limits<double>::infinity()})
        EXPECT_FLOAT_EQ(pedal_alpha(none), 0.0F) << none;
}

}  // namespace
}  // namespace kelvanor::desk
