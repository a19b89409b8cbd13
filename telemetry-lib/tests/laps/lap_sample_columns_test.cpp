/*
 * Checks that a lap view with an infinite time offset gives no time values, and that clipping it
 * to a file still succeeds with zero samples.
 */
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

TEST(LapSampleColumns, TimesThatAreNotFiniteDropTheirRows) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60.0);
    const FileHandle file = builder.build();
    // Whole samples 11 to 30 lie inside these bounds, so the lap has rows to lose; without them an
    // empty clip would prove nothing.
    const Lap lap = lap_of(file, 10.4, 30.2);
    // Built directly, because offset_lap hands back the unshifted view for an infinite offset.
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
