// The readout texts of a plot's values pane: their style from a kit role, and where a line sits
// in its cell on whole device pixels.

#include "kelvanor-desk/plot/plot_readout_text.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

TEST(PlotReadoutText, TheStyleTakesTheRolesTypeAndTheColourAndKeepsTheRest) {
    kui::TextStyle base;
    // An alignment set only on the base shows that fields outside the role and the colour come
    // through.
    base.align = kui::TextAlign::right;
    const kui::Hsla colour{0.3F, 0.5F, 0.5F, 1.0F};
    const design::TypeSpec& spec = design::design_type_spec(design::TypeRole::Caption);
    const kui::TextStyle style = readout_text_style(base, design::TypeRole::Caption, colour, false);
    EXPECT_EQ(style.font.family.view(), spec.font_family);
    EXPECT_EQ(style.font.weight.value, static_cast<int>(spec.weight));
    // Reading the style at a root of 28 px, twice the design's 14, has to double both lengths;
    // sizes stored as fixed pixels would not change.
    EXPECT_FLOAT_EQ(style.font_size_px(28.0F), spec.size_px * 2.0F) << "rems of the 14 px root";
    EXPECT_FLOAT_EQ(style.line_height_px(28.0F), spec.line_height_px * 2.0F);
    EXPECT_EQ(style.color, colour);
    EXPECT_EQ(style.align, kui::TextAlign::right);
    EXPECT_FALSE(style.underline);
    EXPECT_TRUE(readout_text_style(base, design::TypeRole::Caption, colour, true).underline);
    // The flag can only switch the underline on. Passing false does not remove one that the base
    // already has.
    base.underline = true;
    EXPECT_TRUE(readout_text_style(base, design::TypeRole::Caption, colour, false).underline)
        << "without the flag the base's switch stays";
}

TEST(PlotReadoutText, TheLineSnapsToDevicePixelsAndCentresInItsCell) {
    struct Case {
        const char* name;
        float line_height;
        float cell_height_px;
        float scale;
        float snapped;
        float offset_px;
    };
    // The line height is rounded in device pixels and the offset is half of what the cell has
    // left, rounded down. 16.6 becomes 17 and leaves 3, so the offset is 1. At scale 2 a line of
    // 17 takes 34 of the 40 device pixels, so the offset is 3. A cell of 10 under a line of 16
    // gives -3, which lets the line stick out equally above and below.
    for (const Case& c : {
             Case{"a half rounds down", 16.5F, 20.0F, 1.0F, 16.0F, 2.0F},
             Case{"above a half rounds up", 16.6F, 20.0F, 1.0F, 17.0F, 1.0F},
             Case{"twice the pixels", 17.0F, 40.0F, 2.0F, 17.0F, 3.0F},
             Case{"an odd remainder rounds down", 16.0F, 21.0F, 1.0F, 16.0F, 2.0F},
             Case{"a cell lower than the line", 16.0F, 10.0F, 1.0F, 16.0F, -3.0F},
         }) {
        const ReadoutLinePlacement placed =
            readout_line_placement(c.line_height, c.cell_height_px, c.scale);
        EXPECT_FLOAT_EQ(placed.line_height, c.snapped) << c.name;
        EXPECT_FLOAT_EQ(placed.offset_px, c.offset_px) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
