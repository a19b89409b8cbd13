#include "telemetry-lib/laps/lap_sample_columns.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_clipping.hpp"
#include "telemetry-lib/laps/offset_lap.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

Lap lap_of(const FileHandle& file, double start, double end) {
    Lap lap;
    lap.file = file;
    lap.start = start;
    lap.end = end;
    lap.kind = LapType::of(LapKind::InLap);
    return lap;
}

TEST(LapSampleColumns, RunPositionsLandOnWholeSamplesAndMasksSkip) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(1.5, 60.0).gap(1, 60.0).drive(1, 60.0);  // sample 15 starts a segment
    const FileHandle file = builder.build();
    const Lap lap = lap_of(file, 10.3, 20.8);
    const SamplePositions run = lap.all_sample_positions();  // samples 11..20
    ASSERT_EQ(run.size(), 10u);
    const auto times = lap_time_column(lap, run);
    const auto flags = present_flags(times);
    const auto cuts = discontinuity_column(lap, run, flags);
    ASSERT_EQ(cuts.size(), 10u);
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        EXPECT_EQ(cuts[i], i == 4) << i;  // sample 15 is the fifth element
    }
    // A fractional index just before the discontinuity is not one.
    EXPECT_FALSE(discontinuity_column(lap, SamplePositions::of_list({4.2}), {true})[0]);
    // Flags 1, 0, 1: two elements; flags shorter than the positions end the walk.
    EXPECT_EQ(speed_column(lap, run, {true, false, true}).size(), 2u);
    EXPECT_EQ(position_column(lap, run, {true, true, true, true}).size(), 4u);
}

TEST(LapSampleColumns, TimesThatAreNotFiniteDropTheirRows) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60.0);
    const FileHandle file = builder.build();
    const Lap lap = lap_of(file, 10.4, 30.2);
    const OffsetLap broken(lap.share(), std::numeric_limits<double>::infinity(), LapAxis::Time);
    const auto times = lap_time_column(broken, broken.all_sample_positions());
    for (const auto& t : times) {
        EXPECT_FALSE(t);
    }
    // Clipping such a view gives a valid file without those rows, not an error
    // about timestamps out of order.
    const auto clipped = clip_to_file(broken, "clip", {}, std::nullopt);
    ASSERT_TRUE(clipped) << clipped.error();
    EXPECT_EQ((*clipped)->sample_count(), 0u);
}

}  // namespace
}  // namespace kelvanor::telemetry
