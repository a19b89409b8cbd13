/*
 * Checks the element-wise mean of several lap arrays, which may be null or differ in length.
 */
#include "kelvanor-desk-model/state/lap_array_mean.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::desk {
namespace {

TEST(LapArrayMean, GroupsAverageOverEveryArray) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto mean =
        mean_of_lap_arrays({std::make_shared<const std::vector<double>>(2, 0.0), nullptr});
    ASSERT_TRUE(mean);
    const auto both = mean_of_lap_arrays(
        {std::make_shared<const std::vector<double>>(std::vector<double>{2, 4}),
         std::make_shared<const std::vector<double>>(std::vector<double>{4, nan, 6})});
    // A NaN or missing value adds nothing but its array still counts: (2 + 4) / 2, 4 / 2 and 6 /
    // 2.
    EXPECT_EQ(both, (std::vector<double>{3, 2, 3}));
    EXPECT_FALSE(mean_of_lap_arrays({}));
}

}  // namespace
}  // namespace kelvanor::desk
