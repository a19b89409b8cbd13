// The scatter plot area's fitting to its aspect ratio and the script preview's series chart.

#include <gtest/gtest.h>

#include "kelvanor-desk/page/paint_helpers.hpp"
#include "orsolt-ui/init.hpp"
#include "support/screenshot.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

using application::records::widgets::ScatterAspectRatio;

// The area takes the largest size of the wanted ratio that fits, and the spare space is split
// evenly. In bounds 400 by 200, a square is 200 wide, leaving 200 over, so x moves from 10 to 110.
// At sixteen to nine the width is 200 * 16 / 9, about 355.56, and x moves by 22.22. Fill returns
// the bounds unchanged.
TEST(PaintHelpers, AScatterAreaKeepsItsAspectCentredInItsBounds) {
    struct Case {
        ScatterAspectRatio aspect;
        kui::Bounds expected;
    };
    const kui::Bounds bounds{{10, 20}, {400, 200}};
    for (const Case& c :
         {Case{ScatterAspectRatio::square, {{110, 20}, {200, 200}}},
          Case{ScatterAspectRatio::sixteen_nine, {{10 + 22.222223F, 20}, {355.55557F, 200}}},
          Case{ScatterAspectRatio::four_three, {{10 + 66.66667F, 20}, {266.66669F, 200}}},
          Case{ScatterAspectRatio::fill, bounds}}) {
        const kui::Bounds area = fit_scatter_area(bounds, c.aspect);
        EXPECT_NEAR(area.origin.x, c.expected.origin.x, 1e-3F);
        EXPECT_NEAR(area.origin.y, c.expected.origin.y, 1e-3F);
        EXPECT_NEAR(area.size.width, c.expected.size.width, 1e-3F);
        EXPECT_NEAR(area.size.height, c.expected.size.height, 1e-3F);
    }
    // Here the width is the limit: a square of 100 in a height of 300 leaves 200 over, so it
    // starts at y 100.
    const kui::Bounds tall = fit_scatter_area({{0, 0}, {100, 300}}, ScatterAspectRatio::square);
    EXPECT_FLOAT_EQ(tall.origin.y, 100.0F);
    EXPECT_FLOAT_EQ(tall.size.height, 100.0F);
    // Bounds with no width come back as they are, origin included.
    const kui::Bounds empty{{5, 5}, {0, 40}};
    EXPECT_EQ(fit_scatter_area(empty, ScatterAspectRatio::square), empty);
}

// The 200 by 80 canvas with 20 of padding on each side exactly fills the 240 by 120 window opened
// below.
struct ChartHost {
    ChartSeriesSet series;
    kui::AnyElement render(kui::Window&, kui::Context<ChartHost>&) {
        return kui::into_any(kui::div()
                                 .size_full()
                                 .p(kui::px(20))
                                 .child(kui::canvas(series_chart_painter(series, 14.0F))
                                            .w(kui::px(200))
                                            .h(kui::px(80))));
    }
};

TEST(PaintHelpers, TheSeriesChartDrawsItsGridAndEverySeriesIncludingOnePointOnes) {
    kui::TestApp test_app;
    orsolt::ui::init(test_app.app());
    // The second series has a single point, so it has no neighbour to draw a line to.
    auto series = std::make_shared<const std::vector<ChartSeries>>(
        std::vector<ChartSeries>{{{0.0F, 0.0F}, {0.5F, 1.0F}, {1.0F, 0.25F}}, {{0.25F, 0.5F}}});
    const auto handle = test_app.open_window<ChartHost>(
        {240, 120}, [&](kui::Window&, kui::Context<ChartHost>&) { return ChartHost{series}; });
    test_app.draw(handle);
    EXPECT_TRUE(
        testing::save_screenshot(test_app.window(handle), test_app.app(), "series_chart.png"));
}

}  // namespace
}  // namespace kelvanor::desk
