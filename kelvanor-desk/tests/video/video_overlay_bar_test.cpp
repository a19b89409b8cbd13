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

// The band a tile shades behind the bar: the tile's width, the bar's top, the bar's bottom plus
// the inset (rounded up to a device pixel) or the tile's bottom, whichever is higher.
TEST(VideoOverlayBar, ATileShadesItsOwnPartBehindTheBar) {
    const OverlayRect tile{10, 0, 200, 100};
    struct Case {
        const char* what;
        OverlayRect bar;
        float inset, scale;
        std::optional<OverlayRect> band;
    };
    const Case cases[] = {
        {"inset reaches past the tile", {16, 40, 188, 58}, 6, 1, OverlayRect{10, 40, 200, 60}},
        {"inset within the tile", {16, 40, 188, 30}, 6, 1, OverlayRect{10, 40, 200, 36}},
        {"bottom rounded up", {16, 40, 188, 30.2F}, 6, 2, OverlayRect{10, 40, 200, 36.5F}},
        {"bar wider than the tile", {0, 50, 500, 44}, 6, 1, OverlayRect{10, 50, 200, 50}},
        {"bar below the tile", {16, 120, 188, 30}, 6, 1, std::nullopt},
        {"bar above the tile", {16, -50, 188, 20}, 6, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto band = shade_band(tile, c.bar, c.inset, c.scale);
        ASSERT_EQ(band.has_value(), c.band.has_value());
        if (!band)
            continue;
        EXPECT_FLOAT_EQ(band->x, c.band->x);
        EXPECT_FLOAT_EQ(band->y, c.band->y);
        EXPECT_FLOAT_EQ(band->width, c.band->width);
        EXPECT_FLOAT_EQ(band->height, c.band->height);
    }
}

}  // namespace
}  // namespace kelvanor::desk
