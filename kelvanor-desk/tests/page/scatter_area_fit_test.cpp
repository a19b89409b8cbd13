// The scatter plot area's fitting to its aspect ratio.

#include <gtest/gtest.h>

#include "kelvanor-desk/page/scatter_area_fit.hpp"

namespace kelvanor::desk {
namespace {

using application::records::widgets::ScatterAspectRatio;

// Checks that fitting shrinks one dimension to reach the aspect ratio and splits the spare space
// evenly on both sides, while fill and empty bounds come back unchanged.
TEST(PaintHelpers, AScatterAreaKeepsItsAspectCentredInItsBounds) {
    struct Case {
        ScatterAspectRatio aspect;
        kui::Bounds expected;
    };
    // Wider than every fixed ratio below, so height stays 200 and width shrinks: 16:9 gives 200 *
    // 16 / 9 = 355.56, leaving 44.44 spare, or 22.22 each side.
    const kui::Bounds bounds{{10, 20}, {400, 200}};
    for (const Case& c :
         {Case{ScatterAspectRatio::square, {{110, 20}, {200, 200}}},
          Case{ScatterAspectRatio::sixteen_nine, {{10 + 22.222223F, 20}, {355.55557F, 200}}},
          Case{ScatterAspectRatio::four_three, {{10 + 66.66667F, 20}, {266.66669F, 200}}},
          Case{ScatterAspectRatio::fill, bounds}}) {
        const kui::Bounds area = fit_scatter_area(bounds, c.aspect);
        // The tolerance absorbs float rounding in the thirds and ninths.
        EXPECT_NEAR(area.origin.x, c.expected.origin.x, 1e-3F);
        EXPECT_NEAR(area.origin.y, c.expected.origin.y, 1e-3F);
        EXPECT_NEAR(area.size.width, c.expected.size.width, 1e-3F);
        EXPECT_NEAR(area.size.height, c.expected.size.height, 1e-3F);
    }
    // Too tall for a square, so height is cut to 100 and the spare 200 puts y at 100.
    const kui::Bounds tall = fit_scatter_area({{0, 0}, {100, 300}}, ScatterAspectRatio::square);
    EXPECT_FLOAT_EQ(tall.origin.y, 100.0F);
    EXPECT_FLOAT_EQ(tall.size.height, 100.0F);
    // Zero width must return the same bounds exactly, with no recentring.
    const kui::Bounds empty{{5, 5}, {0, 40}};
    EXPECT_EQ(fit_scatter_area(empty, ScatterAspectRatio::square), empty);
}

}  // namespace
}  // namespace kelvanor::desk
