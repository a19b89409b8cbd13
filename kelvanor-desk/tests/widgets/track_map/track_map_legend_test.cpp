// The track map's colour legend drawn in a window of its own, at the window's text size.

#include "kelvanor-desk/widgets/track_map/track_map_legend.hpp"

#include <gtest/gtest.h>

#include "support/plot_page_window.hpp"
#include "support/screenshot.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {
namespace {

struct LegendHost {
    float rem;
    kui::AnyElement render(kui::Window&, kui::Context<LegendHost>& cx) {
        return kui::into_any(kui::div().size_full().child(track_map_legend(
            "Speed", {10.0, 20.0}, TrackMapPalette::viridis, false, rem, cx.app())));
    }
};

// The value boxes' border, like their padding and corners, is a design pixel: at a larger text
// size it is as much wider as the text is larger.
TEST(TrackMapLegend, TheValueBoxesBorderFollowsTheTextSize) {
    for (const float rem : {14.0F, 21.0F}) {
        SCOPED_TRACE(rem);
        kui::TestApp test;
        testing::install_plot_state(test.app());
        const auto handle = test.open_window<LegendHost>({400, 600}, [&](kui::Window& w, auto&) {
            w.set_rem_size(rem);
            return LegendHost{rem};
        });
        test.draw(handle);
        const float design_px = rem / 14;
        std::size_t boxes = 0;
        for (const kui::QuadPrimitive* quad : test.window(handle).scene().all<kui::QuadPrimitive>())
            if (quad->radii.top_left > 0 && quad->border_widths.top > 0) {
                ++boxes;
                EXPECT_NEAR(quad->radii.top_left, 8 * design_px, 0.01F);
                EXPECT_NEAR(quad->border_widths.top, design_px, 0.01F);
                EXPECT_NEAR(quad->border_widths.left, design_px, 0.01F);
            }
        EXPECT_EQ(boxes, 2U) << "the upper and the lower bound";
        if (rem > 14) {
            EXPECT_TRUE(testing::save_screenshot(test.window(handle), test.app(),
                                                 "track_map_legend_21.png"));
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk::widgets
