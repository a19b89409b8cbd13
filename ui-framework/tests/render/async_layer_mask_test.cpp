// Layers painted off the UI thread keep the content masks around them and inside them.

#include <gtest/gtest.h>

#include "elements/support.hpp"
#include "ui-framework/canvas.hpp"

using namespace kui;
using kui::testing::open;

namespace {

bool is_red(Rgba p) {
    return p.r > 0.8f && p.g < 0.2f && p.b < 0.2f;
}

// A 100x100 async layer filled red, whose drawing also masks a 20-pixel strip at its right.
struct LayerProbe final : Element {
    LayoutId request_layout(Window& w, App&) override {
        Style s;
        s.size = {Length(px(100)), Length(px(100))};
        s.flex_shrink = 0;
        return w.request_layout(s, {});
    }
    void paint(Bounds b, Window& w, App&) override {
        w.paint_layer_async(1, 42, b, [&] {
            w.fill({b.origin, {80, 100}}, rgb(0xff0000));
            w.push_content_mask({{b.origin.x + 80, b.origin.y}, {20, 50}});
            w.fill({{b.origin.x + 80, b.origin.y}, {20, 100}}, rgb(0xff0000));
            w.pop_content_mask();
        });
    }
};

}  // namespace

TEST(AsyncLayer, IsClippedByTheMaskAroundItAndByMasksInsideIt) {
    TestApp t;
    auto h = open(t, {200, 200}, [](Window&, App&) {
        // The container shows only the layer's top-left 60x60.
        return into_any(div().w(px(60)).h(px(60)).overflow_hidden().child(LayerProbe{}));
    });
    t.draw(h);
    t.run_until_parked();  // the layer's image arrives from the pool
    FrameImage f = t.window(h).capture_frame(t.app());
    EXPECT_TRUE(is_red(f.pixel(30, 30))) << "inside both masks";
    EXPECT_FALSE(is_red(f.pixel(70, 30))) << "outside the container's mask";
    EXPECT_FALSE(is_red(f.pixel(30, 70)));

    auto unclipped = open(t, {200, 200}, [](Window&, App&) { return into_any(LayerProbe{}); });
    t.draw(unclipped);
    t.run_until_parked();
    FrameImage g = t.window(unclipped).capture_frame(t.app());
    EXPECT_TRUE(is_red(g.pixel(90, 20))) << "inside the layer's own mask";
    EXPECT_FALSE(is_red(g.pixel(90, 80))) << "outside the layer's own mask";
    EXPECT_TRUE(is_red(g.pixel(40, 80)));
}
