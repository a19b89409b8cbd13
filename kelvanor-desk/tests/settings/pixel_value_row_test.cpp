/*
 * Checks the exact text pixel_value_text gives for a table of floats.
 */
#include "kelvanor-desk/settings/pixel_value_row.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(PixelValueText, KeepsTwoDecimalsWithoutTrailingZeros) {
    struct Case {
        float value;
        const char* text;
    };
    // 0.999 rounds up to 1.00 and loses its zeros; -0.001 rounds to zero but keeps its sign.
    for (const Case& c :
         {Case{1.5F, "1.5"}, Case{2.0F, "2"}, Case{0.25F, "0.25"}, Case{0.004F, "0"},
          Case{10.0F, "10"}, Case{100.0F, "100"}, Case{0.999F, "1"}, Case{-0.001F, "-0"}}) {
        EXPECT_EQ(pixel_value_text(c.value), c.text) << c.value;
    }
}

}  // namespace
}  // namespace kelvanor::desk
