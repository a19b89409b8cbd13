/*
 * Checks the geometry of the video tiles and the naming of their elements, using plain numbers and
 * no window. The grid tests compare the box chosen for several aspect ratios, the full-screen test
 * does the same for one picture, and the last ties a tile's id to its lap's entity.
 */
#include "kelvanor-desk/video/video_tile_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kelvanor::desk {
namespace {

constexpr float wide = 16.0F / 9.0F;

TEST(VideoTileLayout, TilesGoSideBySideOrStackedWhicheverShapeLiesNearerTheArea) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> aspects;
        float width, height;
        VideoTileBox box;
    };
    // The choice goes by distance between aspect ratios. For the tie, two square tiles have a
    // shape of 2.0 in a row and 0.5 stacked; the area's 1.25 is 0.75 from both, so stacking wins.
    // An area of 1000 by 400 is 2.5, which is 1.06 from the row's 3.56 and 1.61 from the stack's
    // 0.89, so it takes the row.
    const Case cases[] = {
        {"no tile: the whole area", {}, 640, 360, {640, 360, false}},
        {"one tile stacks, its height from its width", {wide}, 800, 600, {800, 454, false}},
        {"one tile in a low area is as high as the area", {wide}, 2000, 300, {527.11F, 300, false}},
        // 2 × 16:9 side by side is 3.56, stacked 0.89: a 4:1 area takes the row.
        {"two tiles in a wide area side by side", {wide, wide}, 1600, 400, {1410, 400, true}},
        {"tiles side by side are made smaller to fit the width",
         {wide, wide},
         1000,
         400,
         {1000, 284.75F, true}},
        {"two tiles in a tall area stacked", {wide, wide}, 600, 1000, {600, 682, false}},
        {"a tie stacks, its tiles made smaller to fit the height",
         {1.0F, 1.0F},
         1.25F * 100,
         100,
         {50, 100, false}},
        {"an unknown aspect stacks as 16:9", {wide, nan}, 600, 1000, {600, 349, false}},
    };
    for (const Case& c : cases) {
        const VideoTileBox box = grid_tile_box(c.aspects, c.width, c.height, 1.0F);
        EXPECT_EQ(box.row, c.box.row) << c.name;
        // The tolerance matches the expected sizes, which are written to two decimals at most.
        EXPECT_NEAR(box.width, c.box.width, 0.01F) << c.name;
        EXPECT_NEAR(box.height, c.box.height, 0.01F) << c.name;
    }
}

TEST(VideoTileLayout, TheFullScreenTileIsFittedWholeIntoTheAreaAndAPixelMore) {
    // One pixel is added to each side first: 799 by 999 becomes 800 by 1000, where the width
    // limits the picture and 800 / (16/9) = 450. Below, 1999 by 449 becomes 2000 by 450, where the
    // height limits it and 450 * 16/9 = 800.
    const VideoTileBox tall_area = full_screen_tile_box(wide, 799, 999, 1.0F);
    EXPECT_FLOAT_EQ(tall_area.width, 800);
    EXPECT_FLOAT_EQ(tall_area.height, 450);
    const VideoTileBox wide_area = full_screen_tile_box(wide, 1999, 449, 1.0F);
    EXPECT_FLOAT_EQ(wide_area.width, 800);
    EXPECT_FLOAT_EQ(wide_area.height, 450);
    // An aspect of zero can't be fitted, so the box is just the area plus its extra pixel, 100 by
    // 50.
    const VideoTileBox unknown = full_screen_tile_box(0.0F, 99, 49, 1.0F);
    EXPECT_FLOAT_EQ(unknown.width, 100) << "a picture without a size fills the area";
    EXPECT_FLOAT_EQ(unknown.height, 50);
}

// A tile is named after its lap, not its place, so that its element state stays with the lap
// when another lap is highlighted and comes first.
TEST(VideoTileLayout, ATilesIdNamesItsLapsEntityWhateverItsPlace) {
    struct Case {
        kui::EntityId lap;
        const char* text;
    };
    // Covers both ends of the id range: zero is named like any other id, and the largest 64-bit
    // value must be written out in full, without turning negative or losing digits.
    const Case cases[] = {
        {0, "video-EntityId(0)"},
        {17, "video-EntityId(17)"},
        {std::numeric_limits<kui::EntityId>::max(), "video-EntityId(18446744073709551615)"},
    };
    for (const Case& c : cases) {
        const kui::ElementId id = video_tile_id(c.lap);
        EXPECT_EQ(id.kind(), kui::ElementId::Kind::name) << c.text;
        EXPECT_EQ(id.name().view(), c.text);
    }
}

}  // namespace
}  // namespace kelvanor::desk
