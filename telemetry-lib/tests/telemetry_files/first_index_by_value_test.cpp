/*
 * Checks the map from each distinct value to the index where it first occurs, with not-a-number
 * and the two zeros as the special cases.
 */
#include "telemetry-lib/telemetry_files/first_index_by_value.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvanor::telemetry {
namespace {

TEST(FirstIndexByValue, EachDistinctValueKeepsItsFirstIndex) {
    const double nan = std::nan("");
    // Five inputs leave three entries: the 2 at index 2 and the second not-a-number at index 4
    // repeat earlier values.
    const FirstIndexMap map = first_index_by_value(std::vector<double>{2, 1, 2, nan, nan});
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.find(1), 1u);
    EXPECT_EQ(map.find(2), 0u);
    EXPECT_EQ(map.find(nan), 3u);
    EXPECT_FALSE(map.find(3));
    // Ordered by value, not-a-number last.
    EXPECT_EQ(map.entries().front().first, 1.0);
    EXPECT_TRUE(std::isnan(map.entries().back().first));
}

TEST(FirstIndexByValue, PositiveAndNegativeZeroAreOneValue) {
    // The negative zero comes first, at index 1, so both zeros find 1.
    const FirstIndexMap map = first_index_by_value(std::vector<double>{5, -0.0, 0.0});
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.find(0.0), 1u);
    EXPECT_EQ(map.find(-0.0), 1u);
    EXPECT_EQ(first_index_by_value(std::vector<double>{}).size(), 0u);
}

}  // namespace
}  // namespace kelvanor::telemetry
