#include "kelvanor-desk/video/video_overlay_bar.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

TEST(VideoOverlayBar, TextsAndIconsFollowTheControls) {
    EXPECT_STREQ(volume_icon(true, 0.5F), "figma-volume-off");
    EXPECT_STREQ(volume_icon(false, 0.05F), "figma-volume");
    EXPECT_STREQ(volume_icon(false, 0.5F), "orsolt-volume-low");
    EXPECT_STREQ(volume_icon(false, 0.9F), "orsolt-volume-high");
    EXPECT_EQ(speed_text(1.0F), "1.00x");
    EXPECT_EQ(speed_text(1.25F), "1.25x");
    EXPECT_EQ(progress_text(1234.56, CursorAxis::distance), "1235 m");
    EXPECT_EQ(progress_text(1234.56, CursorAxis::track_distance), "1235 m");
    EXPECT_EQ(progress_text(83.1234, CursorAxis::time), "83.123 s");
    EXPECT_EQ(progress_text(std::nullopt, CursorAxis::time), "\u2014");
}

TEST(VideoOverlayBar, TheProgressTrackSeeksWithinTheRangeOnly) {
    const AxisRange lap{100.0, 200.0};
    EXPECT_DOUBLE_EQ(progress_fraction(150.0, lap), 0.5);
    EXPECT_DOUBLE_EQ(progress_fraction(250.0, lap), 1.0);
    EXPECT_DOUBLE_EQ(progress_fraction(50.0, lap), 0.0);
    EXPECT_DOUBLE_EQ(progress_fraction(150.0, std::nullopt), 0.0);
    EXPECT_DOUBLE_EQ(progress_fraction(150.0, AxisRange{150.0, 150.0000001}), 0.0);

    EXPECT_DOUBLE_EQ(*seek_position(60.0F, 10.0F, 200.0F, lap), 125.0);
    EXPECT_DOUBLE_EQ(*seek_position(-40.0F, 10.0F, 200.0F, lap), 100.0);
    EXPECT_DOUBLE_EQ(*seek_position(400.0F, 10.0F, 200.0F, lap), 200.0);
    EXPECT_FALSE(seek_position(60.0F, 10.0F, 0.0F, lap));
    EXPECT_FALSE(seek_position(60.0F, 10.0F, std::numeric_limits<float>::infinity(), lap));
    EXPECT_FALSE(seek_position(60.0F, 10.0F, 200.0F, std::nullopt));
    EXPECT_FALSE(seek_position(60.0F, 10.0F, 200.0F, AxisRange{150.0, 150.0000001}));
}

}  // namespace
}  // namespace kelvanor::desk
