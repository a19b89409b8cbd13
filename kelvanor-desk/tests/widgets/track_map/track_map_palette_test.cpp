// The palettes' colours at their ends and middle, inverted reading and the colour-vision modes.

#include <gtest/gtest.h>

#include "kelvanor-desk/widgets/track_map/track_map_painting.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_palette.hpp"
#include "orsolt-ui/design/token_sets.hpp"

namespace kelvanor::desk::widgets {
namespace {

// Compares in RGB because one colour can have several HSL forms: a gray, for example, is the same
// at every hue. The tolerance of 0.001 is below one 8-bit step (1/255, about 0.004), so hex
// colours one step apart in a channel still differ here.
void expect_same(kui::Hsla a, kui::Hsla b) {
    const kui::Rgba x = kui::to_rgba(a);
    const kui::Rgba y = kui::to_rgba(b);
    EXPECT_NEAR(x.r, y.r, 1e-3F);
    EXPECT_NEAR(x.g, y.g, 1e-3F);
    EXPECT_NEAR(x.b, y.b, 1e-3F);
}

// With a single slot, a position taken as i / (count - 1) would be 0 / 0, so this case needs an
// answer of its own. Zero saturation makes the colour a gray, which is why no hue is checked.
TEST(TrackMapPalette, OneSlotGivesEachPalettesMiddleColour) {
    const kui::Hsla diverging = palette_color(TrackMapPalette::diverging, false, 0, 1);
    EXPECT_FLOAT_EQ(diverging.s, 0.0F);
    EXPECT_FLOAT_EQ(diverging.l, 0.72F);
    const kui::Hsla green_gray_red = palette_color(TrackMapPalette::green_gray_red, false, 0, 1);
    EXPECT_FLOAT_EQ(green_gray_red.s, 0.0F);
    EXPECT_FLOAT_EQ(green_gray_red.l, 0.70F);
}

TEST(TrackMapPalette, RampsRunFromTheirFirstToTheirLastStop) {
    struct Case {
        TrackMapPalette palette;
        std::uint32_t first;
        std::uint32_t last;
    };
    for (const Case& c : {Case{TrackMapPalette::viridis, 0x440154, 0xFDE725},
                          Case{TrackMapPalette::plasma, 0x0D0887, 0xF0F921}}) {
        expect_same(palette_color(c.palette, false, 0, palette_buckets), kui::rgb(c.first));
        expect_same(palette_color(c.palette, false, palette_buckets - 1, palette_buckets),
                    kui::rgb(c.last));
    }
    // The sequential palette is pinned by hue instead of hex stops; 48 slots put its ends at 0 and
    // 47.
    EXPECT_NEAR(palette_color(TrackMapPalette::sequential, false, 0, 48).h, 0.68F, 1e-6F);
    EXPECT_NEAR(palette_color(TrackMapPalette::sequential, false, 47, 48).h, 0.13F, 1e-6F);
}

TEST(TrackMapPalette, InvertingSwapsSlotIAndTheSlotAsFarFromTheOtherEnd) {
    for (const auto palette : {TrackMapPalette::sequential, TrackMapPalette::diverging,
                               TrackMapPalette::green_gray_red, TrackMapPalette::viridis}) {
        // Of 48 slots, 0 pairs with 47, 5 with 42, and 23 with 24, the two in the middle. An index
        // above 47 would wrap the unsigned 47 - i.
        for (std::size_t i : {0U, 5U, 23U}) {
            expect_same(palette_color(palette, true, i, 48),
                        palette_color(palette, false, 47 - i, 48));
        }
    }
}

TEST(TrackMapPalette, ColourVisionModesChangeOnlyTheirPalettes) {
    // Samples slot 0, since green_gray_red is gray in its middle and a hue there would tell
    // nothing.
    const auto low = [](TrackMapPalette p, ColourVision v) {
        return palette_color(p, false, 0, 48, v);
    };
    // A palette the mode leaves alone must match exactly, so no tolerance is given.
    EXPECT_EQ(low(TrackMapPalette::green_gray_red, ColourVision::blue_yellow),
              low(TrackMapPalette::green_gray_red, ColourVision::standard));
    EXPECT_NEAR(low(TrackMapPalette::green_gray_red, ColourVision::red_green).h, 0.58F, 1e-6F);
    expect_same(low(TrackMapPalette::sequential, ColourVision::blue_yellow), kui::rgb(0x3D5BD9));
    EXPECT_EQ(low(TrackMapPalette::viridis, ColourVision::red_green),
              low(TrackMapPalette::viridis, ColourVision::standard));
}

// The map paints, and its legend shows, the palette as the person's colour vision gives it, as
// the palette choice in its settings does.
TEST(TrackMapPalette, TheMapPaintsInThePersonsColourVision) {
    namespace design = orsolt::ui::design;
    const PersistedTrackMapWidget map;
    // The active mode is shared state that outlasts the loop. Standard comes last so that later
    // tests in the same process start from it, and EXPECT rather than ASSERT lets the loop get
    // there after a failure.
    for (const auto& [mode, vision] :
         {std::pair{design::ColorVision::red_green, ColourVision::red_green},
          std::pair{design::ColorVision::blue_yellow, ColourVision::blue_yellow},
          std::pair{design::ColorVision::standard, ColourVision::standard}}) {
        design::set_active_color_vision(mode);
        EXPECT_EQ(active_colour_vision(), vision);
        // The vision is not passed in, so the style has to pick up the active mode itself.
        EXPECT_EQ(map_paint_style(map, 14.0F).vision, vision);
    }
}

}  // namespace
}  // namespace kelvanor::desk::widgets
