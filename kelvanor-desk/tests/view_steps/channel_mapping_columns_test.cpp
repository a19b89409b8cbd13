/*
 * Checks the pixel widths that channel_mapping_columns derives from measured texts, the width of a
 * field's padding in rems and the size of a rem. Each column is the larger of its padded text and
 * a least width, and the total has a least width of its own.
 */
#include "kelvanor-desk/files_panel/channel_mapping_columns.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// At 7 px per rem every seventh of a rem is one pixel.
TEST(ChannelMappingColumns, EachColumnTakesItsWidestTextWithItsPaddingsOrItsLeastWidth) {
    // In the first case the parts add up to 70 + 100 + 4 + 66 + 33 = 273, so the least total of
    // 410 applies. Without units the 4 px gap goes too: 101 + 417 + 33 = 551.
    const struct {
        const char* name;
        ChannelMappingTexts texts;
        ChannelMappingColumns expected;
    } cases[] = {
        {"short texts keep every least width",
         {.label = 10, .channel = 20, .unit = 10.0F, .field_rems = 2},
         {.rem = 7, .label = 70, .channel = 100, .unit = 66, .total = 410}},
        {"wide texts add their paddings",
         {.label = 100, .channel = 200, .unit = 80.0F, .field_rems = 2},
         // label 100 + 1; channel 200 + 14 + 3; unit 80 + 14 + 3; 101 + 217 + 4 + 97 + 33
         {.rem = 7, .label = 101, .channel = 217, .unit = 97, .total = 452}},
        {"no unit column when units are not chosen",
         {.label = 100, .channel = 400, .unit = std::nullopt, .field_rems = 2},
         {.rem = 7, .label = 101, .channel = 417, .unit = 0, .total = 551}},
    };
    for (const auto& c : cases) {
        const ChannelMappingColumns got = channel_mapping_columns(c.texts, 7);
        EXPECT_FLOAT_EQ(got.rem, c.expected.rem) << c.name;
        EXPECT_FLOAT_EQ(got.label, c.expected.label) << c.name;
        EXPECT_FLOAT_EQ(got.channel, c.expected.channel) << c.name;
        EXPECT_FLOAT_EQ(got.unit, c.expected.unit) << c.name;
        EXPECT_FLOAT_EQ(got.total, c.expected.total) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
