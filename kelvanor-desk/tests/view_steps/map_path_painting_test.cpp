/*
 * Paints through a canvas in a test window and then inspects the scene, so a painting function is
 * judged both by the flags it returns and by the stroked paths it leaves behind. The callback runs
 * during the draw, so its flags travel back to the test through a shared vector.
 */
#include "kelvanor-desk/widgets/map_path_painting.hpp"

#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kelvanor::desk {
namespace {

using Paint = std::function<std::vector<bool>(kui::Bounds, kui::Window&)>;

struct PaintView {
    Paint paint;
    std::shared_ptr<std::vector<bool>> painted;
    kui::AnyElement render(kui::Window&, kui::Context<PaintView>&) {
        // The closure captures copies of both members, so it does not depend on this view when the
        // canvas calls it.
        return kui::into_any(kui::div().child(
            kui::canvas([paint = paint, painted = painted](kui::Bounds b, kui::Window& w,
                                                           kui::App&) { *painted = paint(b, w); })
                .w(kui::px(200))
                .h(kui::px(100))));
    }
};

struct Painted {
    std::vector<bool> results;
    std::size_t strokes = 0;
};

Painted paint_with(Paint paint) {
    kui::TestApp test_app;
    orsolt::ui::init(test_app.app());
    auto painted = std::make_shared<std::vector<bool>>();
    const auto handle = test_app.open_window<PaintView>({200, 100}, [&](kui::Window&, auto&) {
        return PaintView{paint, painted};
    });
    test_app.draw(handle);
    // The flags may only be copied after the draw, because until then the vector is empty.
    Painted out{*painted, 0};
    // Filled paths and other primitives in the scene are passed over; only stroked paths count.
    for (const kui::Primitive& item : test_app.window(handle).scene().items())
        if (const auto* path = std::get_if<kui::PathPrimitive>(&item); path && path->stroke)
            ++out.strokes;
    return out;
}

const kui::Hsla red{0.0F, 1.0F, 0.5F, 1.0F};
// Same size as the window and the canvas, so a trace starting at 500 lies outside it.
const kui::Bounds visible{{0, 0}, {200, 100}};

TEST(MapPathPainting, LapTracesAreStrokedOnlyWithALineSetting) {
    // The first trace has a visible segment, the second has a single point and so nothing to
    // connect, and the third lies wholly outside the visible bounds.
    const std::vector<MapPolyline> traces{
        {{10, 10}, {50, 50}}, {{10, 10}}, {{500, 500}, {600, 600}}};
    const auto with_line = paint_with([&](kui::Bounds, kui::Window& w) {
        return stroke_lap_traces(traces, 3.0F, visible, red, w);
    });
    EXPECT_EQ(with_line.results, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(with_line.strokes, 1U);
    const auto without = paint_with([&](kui::Bounds, kui::Window& w) {
        return stroke_lap_traces(traces, std::nullopt, visible, red, w);
    });
    EXPECT_EQ(without.results, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(without.strokes, 0U);
}

}  // namespace
}  // namespace kelvanor::desk
