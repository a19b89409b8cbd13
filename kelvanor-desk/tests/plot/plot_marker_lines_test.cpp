/*
 * Paints a hover and a cursor marker on a bare canvas and reads back from the scene which lines
 * were stroked and whether they were dashed. The test hands a pair of positions to a helper, which
 * opens a window on the view, draws it once and returns one flag per stroke.
 */
#include "kelvanor-desk/plot/plot_marker_lines.hpp"

#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvanor::desk {
namespace {

struct MarkerCase {
    double hover;
    double cursor;
};

struct MarkerView {
    MarkerCase markers;
    kui::AnyElement render(kui::Window&, kui::Context<MarkerView>&) {
        // The paint callback takes its own copy of the markers, so it does not reach back into the
        // view when it runs.
        return kui::into_any(
            kui::div()
                .p(kui::px(10))
                .child(kui::canvas(
                           [markers = markers](kui::Bounds bounds, kui::Window& window, kui::App&) {
                               // The domain ends are tied to the canvas's own edges, so 0 and 100
                               // fall exactly on its left and right sides and 100.5 falls beyond
                               // them.
                               const axis::AxisScale x{.domain_start = 0,
                                                       .domain_end = 100,
                                                       .range_start = bounds.left(),
                                                       .range_end = bounds.right()};
                               // The hover marker goes first; the flags come back in scene order,
                               // so swapping these calls would swap the expected values.
                               paint_hover_marker(x, markers.hover, bounds, window);
                               paint_cursor_marker(x, markers.cursor, bounds, window);
                           })
                           .w(kui::px(200))
                           .h(kui::px(50))));
    }
};

// The strokes painted: true for a dashed one.
std::vector<bool> strokes_for(MarkerCase markers) {
    kui::TestApp test_app;
    orsolt::ui::init(test_app.app());
    kui::WindowHandle handle = test_app.open_window<MarkerView>(
        {240, 80}, [&](kui::Window&, auto&) { return MarkerView{markers}; });
    test_app.draw(handle);
    std::vector<bool> dashed;
    for (const kui::Primitive& item : test_app.window(handle).scene().items())
        if (const auto* path = std::get_if<kui::PathPrimitive>(&item); path && path->stroke)
            dashed.push_back(!path->stroke->dashes.empty());
    return dashed;
}

TEST(PlotMarkerLines, TheHoverLineIsSolidAndTheCursorLineDashedInsideThePlotOnly) {
    EXPECT_EQ(strokes_for({.hover = 30, .cursor = 60}), (std::vector<bool>{false, true}));
    EXPECT_EQ(strokes_for({.hover = 100, .cursor = 0}), (std::vector<bool>{false, true}))
        << "both edges are inside";
    // Half a unit past the right edge and one before the left are enough to suppress both lines.
    EXPECT_EQ(strokes_for({.hover = 100.5, .cursor = -1}), (std::vector<bool>{}));
}

}  // namespace
}  // namespace kelvanor::desk
