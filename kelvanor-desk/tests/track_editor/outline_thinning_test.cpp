#include "kelvanor-desk/track_editor/outline_thinning.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(OutlineThinning, PointsInTheDevicePixelOfTheLastKeptPointArePassedOver) {
    std::vector<kui::Point> along;
    for (int i = 0; i < 6; ++i)
        along.push_back({0.2F * static_cast<float>(i), 0.0F});
    EXPECT_EQ(one_point_per_device_pixel(along, 1.0F), (std::vector<std::size_t>{0, 5}));
    EXPECT_EQ(one_point_per_device_pixel(along, 2.0F), (std::vector<std::size_t>{0, 3, 5}));
    // Each coordinate counts: a step down within the same column is a new pixel.
    const kui::Point down[] = {{3.5F, 0.2F}, {3.9F, 0.9F}, {3.9F, 1.1F}, {3.2F, 1.9F}};
    EXPECT_EQ(one_point_per_device_pixel(down, 1.0F), (std::vector<std::size_t>{0, 2}));
    EXPECT_TRUE(one_point_per_device_pixel({}, 1.0F).empty());
}

}  // namespace
}  // namespace kelvanor::desk
