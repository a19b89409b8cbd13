/*
 * Checks where track_onsets places braking and lift onsets on one detected lap. A synthetic outing
 * is driven, cut into laps, and its second lap is given to the function with channels that are
 * plain functions of distance in metres. Because each channel is written in metres, the expected
 * onset distances can be read off the test itself. The last test covers channels that yield
 * nothing.
 */
#include "telemetry-lib/laps/track_onsets.hpp"

#include <gtest/gtest.h>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

// A series defined along the lap's distance.
OnsetSeries along(std::function<double(double)> value_at_metre) {
    // Exactly one value goes out per position, in the order received. The distance lookup is
    // dereferenced unchecked, so every position passed in must have a distance on the lap.
    return [value_at_metre](const LapView& lap, const std::vector<double>& positions)
               -> std::optional<std::vector<std::optional<double>>> {
        std::vector<std::optional<double>> values;
        for (double p : positions) {
            values.push_back(value_at_metre(*lap.distance_at(p)));
        }
        return values;
    };
}

// Both ends belong to the range.
bool within(double d, double from, double to) {
    return d >= from && d <= to;
}

// Both tests read laps[1] without a size check, so the drive has to be long enough to give at
// least two laps.
struct Outing {
    std::vector<Lap> laps;
    Outing() {
        OutingBuilder builder(CircuitSpec{}, 10.0);
        builder.drive(130, 60.0);
        laps = LapDetector::from_track(builder.build(), testing::make_circuit_track({}))
                   .detect_all_laps();
    }
};

TEST(TrackOnsets, BrakingZonesAndDeepLiftsAlongTheLap) {
    const Outing outing;
    const Lap& lap = outing.laps[1];
    OnsetChannels channels;
    channels.longitudinal_acceleration =
        along([](double d) { return within(d, 500, 600) ? -5.0 : 0.0; });

    // Without a throttle channel every deceleration zone is a braking onset.
    const auto braking = track_onsets(lap, channels, {}, {});
    ASSERT_EQ(braking.size(), 1u);
    EXPECT_EQ(braking[0].kind, OnsetKind::Braking);
    EXPECT_NEAR(braking[0].distance, 500.0, 12.0);

    channels.brake = along([](double d) { return within(d, 500, 600) ? 1.0 : 0.0; });
    channels.throttle = along([](double d) {
        if (within(d, 1000, 1050))
            return 0.4;  // deep, 50 m, open road: a lift
        // The dip to 0.6 must give no onset, so only the one at 1000 m is left as a lift.
        if (within(d, 1500, 1550))
            return 0.6;  // shallow: not a lift
        // This dip ends 20 m before the braking zone at 500 m, so it counts as part of that
        // braking and not as a lift.
        if (within(d, 470, 480))
            return 0.3;  // braking follows within 40 m
        return 1.0;
    });
    const auto onsets = track_onsets(lap, channels, {}, {});
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_EQ(onsets[0].kind, OnsetKind::Braking);
    EXPECT_EQ(onsets[1].kind, OnsetKind::Lift);
    EXPECT_NEAR(onsets[1].distance, 1000.0, 6.0);
    EXPECT_LT(onsets[0].index, onsets[1].index);
    EXPECT_NEAR(*lap.distance_at(onsets[1].lap_position), onsets[1].distance, 5.0);
}

TEST(TrackOnsets, NothingWithoutPositionsOrAcceleration) {
    const Outing outing;
    OnsetChannels none;
    EXPECT_TRUE(track_onsets(outing.laps[1], none, {}, {}).empty());
    // Here the acceleration channel is set but returns an empty result for the whole lap, unlike
    // `none`, where no channel is set.
    OnsetChannels refusing;
    refusing.longitudinal_acceleration = [](const LapView&, const std::vector<double>&) {
        return std::optional<std::vector<std::optional<double>>>{};
    };
    EXPECT_TRUE(track_onsets(outing.laps[1], refusing, {}, {}).empty());
}

}  // namespace
}  // namespace kelvanor::telemetry
