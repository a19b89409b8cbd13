/*
 * Checks how a lap whose ends lie between samples maps to times and whole samples, and how offsets
 * on a lap combine. Laps are set up by hand over small, evenly spaced files, with no detector
 * involved.
 */
#include "telemetry-lib/laps/lap_positions.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/laps/offset_lap.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry {
namespace {

// Sample i lies at i * step_s seconds, starting at zero.
FileHandle outing(std::size_t samples, double step_s) {
    std::vector<double> times;
    for (std::size_t i = 0; i < samples; ++i) {
        times.push_back(static_cast<double>(i) * step_s);
    }
    return std::make_shared<const TelemetryFile>(testing::build(testing::samples_with(times)));
}

Lap lap_between(FileHandle file, double start, double end) {
    Lap lap;
    lap.file = std::move(file);
    lap.start = start;
    lap.end = end;
    return lap;
}

// The half-second step keeps index and time apart: index 10.4 is 5.2 s, so returning the index
// itself would fail.
TEST(LapPositions, TimesAtTheLapEndsAreInterpolated) {
    const Lap lap = lap_between(outing(30, 0.5), 10.4, 20.6);
    EXPECT_DOUBLE_EQ(lap_start_time(lap), 5.2);
    EXPECT_DOUBLE_EQ(lap_end_time(lap), 10.3);
}

TEST(LapPositions, IndexRangesAreClippedToTheLapsWholeSamples) {
    const Lap lap = lap_between(outing(30, 1.0), 10.4, 20.6);  // whole samples 11..20
    struct Case {
        std::uint64_t lo, hi;
        std::uint64_t from, to;
    };
    // Ranges are half-open and the results count from the lap's first whole sample, 11: 15 to 18
    // becomes 4 to 7. Ranges outside the lap, or reversed like 18 to 15, come back empty.
    const Case cases[] = {
        {0, 100, 0, 10}, {15, 18, 4, 7},  {30, 40, 10, 10}, {0, 5, 0, 0},
        {11, 11, 0, 0},  {20, 21, 9, 10}, {18, 15, 7, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lap_sample_index_range(lap, c.lo, c.hi), std::pair(c.from, c.to))
            << c.lo << ".." << c.hi;
    }
    // These ends exceed any 64-bit index, and C++ leaves converting such a double to an integer
    // undefined.
    const Lap huge = lap_between(outing(3, 1.0), 1.0e30, 2.0e30);
    EXPECT_EQ(lap_sample_index_range(huge, 0, UINT64_MAX), std::pair(0ul, 0ul));
    // A lap between two samples covers none of them.
    const Lap inside = lap_between(outing(30, 1.0), 4.2, 4.8);
    // Rounding inwards gives first sample 5 and last sample 4; the result must be empty, not a
    // wrapped unsigned length.
    EXPECT_EQ(lap_sample_index_range(inside, 0, 30), std::pair(0ul, 0ul));
}

TEST(LapPositions, OffsetsOnOneAxisMergeAndCancel) {
    const auto lap = std::make_shared<const Lap>(lap_between(outing(30, 1.0), 2.0, 20.0));
    const LapHandle base{LapHandleKind::Lap, lap};
    const LapHandle shifted = offset_lap(base, LapAxis::Time, 2.0);
    ASSERT_EQ(shifted.kind, LapHandleKind::OffsetLap);
    // 2 - 2 = 0, so the wrapper goes away and the base view itself returns, as it does for a zero
    // or NaN offset.
    EXPECT_EQ(offset_lap(shifted, LapAxis::Time, -2.0).view, base.view);
    EXPECT_EQ(offset_lap(base, LapAxis::Time, 0.0).view, base.view);
    EXPECT_EQ(offset_lap(base, LapAxis::Time, std::nan("")).view, base.view);

    const LapHandle twice = offset_lap(shifted, LapAxis::Time, 1.0);
    const auto& merged = static_cast<const OffsetLap&>(*twice.view);
    // 2 + 1 = 3 in a single wrapper directly around the base.
    EXPECT_EQ(merged.offset, 3.0);
    EXPECT_EQ(merged.inner.view, base.view);

    // Time and distance offsets cannot be added, so the new wrapper keeps the shifted lap inside
    // it.
    const LapHandle nested = offset_lap(shifted, LapAxis::Distance, 2.0);
    const auto& outer = static_cast<const OffsetLap&>(*nested.view);
    EXPECT_EQ(outer.axis, LapAxis::Distance);
    EXPECT_EQ(outer.inner.view, shifted.view);
}

}  // namespace
}  // namespace kelvanor::telemetry
