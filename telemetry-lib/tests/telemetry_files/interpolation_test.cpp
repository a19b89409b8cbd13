/*
 * Checks how channel values are read between samples of a copied file state, and the heading and
 * clamped blends that work on plain numbers. Segment bounds decide which samples may be joined at
 * all; within a segment, floats are weighted by time and integers take a sample as it stands. Cuts
 * are marked before the state is copied, because the checks read the copy.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "small_files.hpp"
#include "telemetry-lib/telemetry_files/interpolation.hpp"

namespace kelvanor::telemetry {
namespace {

using namespace testing;

std::vector<double> seconds(std::size_t n, double step = 1.0) {
    std::vector<double> t(n);
    for (std::size_t i = 0; i < n; ++i) {
        t[i] = static_cast<double>(i) * step;
    }
    return t;
}

TEST(SegmentBounds, SplitsAtDiscontinuities) {
    const TelemetryFile file = build(samples_with(seconds(20)));
    file.set_discontinuities_from_flags(telemetry::testing::cut_flags(file.sample_count(), {10}));
    const TelemetryFileState state = file.state_copy();
    // The segments are half-open, 0 to 10 and 10 to 20, and 9.5 lies between sample 9 of the first
    // and sample 10 of the second, so it belongs to neither.
    EXPECT_FALSE(segment_bounds(state, 9.5));
    EXPECT_EQ(segment_bounds(state, 9.0), (SegmentBounds{0, 10}));
    EXPECT_EQ(segment_bounds(state, 10.0), (SegmentBounds{10, 20}));
    EXPECT_EQ(segment_bounds(state, -0.0), (SegmentBounds{0, 10}));
    // Sample 19 is the last, so nothing follows for 19.5 to lie before.
    EXPECT_FALSE(segment_bounds(state, 19.5));
    EXPECT_FALSE(segment_bounds(state, -0.1));
    EXPECT_FALSE(segment_bounds(state, std::nan("")));
}

TEST(ValueAt, InterpolatesSparseFloatsByTimeAndStopsAtGaps) {
    // Samples at uneven times; the channel has values only at 2 and 6.
    std::vector<std::optional<double>> sparse(8);
    sparse[2] = 10.0;
    sparse[6] = 30.0;
    const TelemetryFile file =
        build(samples_with({0, 1, 2, 2.5, 3, 4, 6, 7}, {float_channel("sparse", sparse)}));
    const TelemetryFileState state = file.state_copy();
    // x = 3 lies at t = 2.5, an eighth of the way from t = 2 to t = 6.
    EXPECT_EQ(state.value_at(3.0, 5).float_value, 12.5);
    // After the last value present, at sample 6, that value is kept.
    EXPECT_EQ(state.value_at(7.0, 5).float_value, 30.0);
    EXPECT_EQ(state.value_at(6.0, 5).float_value, 30.0);
    EXPECT_EQ(state.value_at(1.0, 5).float_value, 10.0);  // no threshold: nearest value
}

TEST(ValueAt, GapThresholdSeparatesDistantValues) {
    // A 10 Hz channel (gap threshold 0.25 s) with one value missing... and then
    // a one-second hole: values across the hole are not joined.
    std::vector<double> t = seconds(40, 0.1);
    std::vector<std::optional<double>> values(40);
    for (std::size_t i = 0; i < 40; ++i) {
        values[i] = static_cast<double>(i);
    }
    // The neighbours of the hole are then sample 19 at 1.9 s and sample 30 at 3.0 s, 1.1 s apart
    // and well over the threshold.
    for (std::size_t i = 20; i < 30; ++i) {
        values[i].reset();
    }
    const TelemetryFile file = build(samples_with(t, {float_channel("v", values)}));
    const TelemetryFileState state = file.state_copy();
    EXPECT_FALSE(state.value_at(25.0, 5).is_present());
    EXPECT_FALSE(state.value_at(20.0, 5).is_present());
    // Compared with a tolerance because the times are multiples of 0.1, which binary floating
    // point cannot hold exactly.
    EXPECT_NEAR(*state.value_at(10.5, 5).float_value, 10.5, 1e-9);
    EXPECT_NEAR(*file.channel_row_values_at({5}, 10.5)[0].float_value, 10.5, 1e-9);
}

TEST(ValueAt, IntegersTakeTheNearerSampleWithTiesBelow) {
    const TelemetryFile file =
        build(samples_with(seconds(8), {int_channel("gear", {1, 1, 2, 2, 3, 4, 4, 5})}));
    // 4.5 is as far from sample 4, value 3, as from sample 5, value 4, and the lower sample wins.
    // At 4.6 the upper one is nearer.
    EXPECT_EQ(file.channel_row_values_at({5}, 4.5)[0].int_value, 3);
    EXPECT_EQ(file.channel_row_values_at({5}, 4.6)[0].int_value, 4);
    EXPECT_EQ(file.channel_row_values_at({5}, 4.6)[0].kind, ChannelType::Int);
}

TEST(InterpolateHeading, TakesTheShorterWayRound) {
    EXPECT_DOUBLE_EQ(interpolate_heading(350, 10, 0.5), 0);
    // The short way from 10 to 350 is 20 degrees down, and a quarter of that gives 5.
    EXPECT_DOUBLE_EQ(interpolate_heading(10, 350, 0.25), 5);
    // Both ways are 180 degrees long here; the result goes upwards through 180, not through 0.
    EXPECT_DOUBLE_EQ(interpolate_heading(90, 270, 0.5), 180);
    // A weight outside 0 to 1 is clamped, so the heading never runs past either end.
    EXPECT_DOUBLE_EQ(interpolate_heading(350, 10, 2.0), 10);
    EXPECT_DOUBLE_EQ(interpolate_heading(10, 350, -1.0), 10);
}

TEST(LerpClamped, StaysBetweenItsEnds) {
    EXPECT_EQ(lerp_clamped(2, 4, 1.5), 4);
    // The ends may be in falling order: 4 + 0.25 * (2 - 4) = 3.5.
    EXPECT_EQ(lerp_clamped(4, 2, 0.25), 3.5);
    EXPECT_EQ(lerp_clamped(4, 2, -1), 4);
}

}  // namespace
}  // namespace kelvanor::telemetry
