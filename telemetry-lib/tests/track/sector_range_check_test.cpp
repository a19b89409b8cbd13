/*
 * Checks two small numeric helpers: one tells whether any sector present reaches outside its lap
 * or is malformed, the other picks the earliest crossing within a segment. Both are tried with
 * NaN, for which ordinary comparisons are false.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "telemetry-lib/track/sector_range_check.hpp"

namespace kelvanor::telemetry {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(SectorRangeCheck, JudgesEachPresentEntryAgainstTheLap) {
    EXPECT_FALSE(has_invalid_sector_range({}, 10, 50));
    const std::vector<std::optional<SectorRange>> absent(5);
    EXPECT_FALSE(has_invalid_sector_range(absent, 10, 50));
    struct Case {
        double start;
        double end;
        bool invalid;
    };
    // The lap's own limits are allowed, and so is a sector of zero length. A reversed sector or a
    // non-finite end is invalid.
    for (const Case c :
         {Case{10, 50, false}, Case{20, 20, false}, Case{9.999, 20, true}, Case{30, 20, true},
          Case{40, 50.001, true}, Case{nan, 20, true}, Case{20, inf, true}}) {
        // The entry under test comes last, behind an absent and a valid one, so a check that stops
        // early would miss it.
        const std::vector<std::optional<SectorRange>> sectors = {
            std::nullopt, SectorRange{10, 20, 0}, SectorRange{c.start, c.end, 1}};
        EXPECT_EQ(has_invalid_sector_range(sectors, 10, 50), c.invalid) << c.start << " " << c.end;
    }
}

TEST(SectorRangeCheck, LastOfSixtyFourEntriesIsExamined) {
    // The 63 valid entries put the bad one at index 63.
    std::vector<std::optional<SectorRange>> sectors(63, SectorRange{10, 50, 0});
    EXPECT_FALSE(has_invalid_sector_range(sectors, 10, 50));
    sectors.push_back(SectorRange{0, 5, 0});
    EXPECT_TRUE(has_invalid_sector_range(sectors, 10, 50));
}

TEST(EarliestCrossing, TakesSmallestRootInsideTheSegment) {
    struct Case {
        double start;
        std::vector<double> candidates;
        double expected;
    };
    // Candidates outside the segment, such as -0.1, are skipped, as are NaN ones. A valid
    // candidate replaces the start value if it is smaller or if the start is NaN.
    const Case cases[] = {{0.8, {0.3, 1.5}, 0.3}, {0.8, {1.2, -0.1}, 0.8}, {0.4, {0.4}, 0.4},
                          {0.5, {0.0}, 0.0},      {0.5, {1.0}, 0.5},       {nan, {0.9, 0.2}, 0.2},
                          {0.7, {nan, 0.6}, 0.6}};
    for (const Case& c : cases) {
        EXPECT_EQ(earliest_crossing_parameter(c.start, c.candidates), c.expected) << c.start;
    }
    // With no usable candidate the start value is returned unchanged. NaN never equals itself, so
    // these cases cannot go in the table.
    EXPECT_TRUE(std::isnan(earliest_crossing_parameter(nan, {})));
    EXPECT_TRUE(std::isnan(earliest_crossing_parameter(nan, std::vector<double>{2.0})));
}

}  // namespace
}  // namespace kelvanor::telemetry
