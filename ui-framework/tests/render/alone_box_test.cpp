// Boxes repainted alone: a frame that only such boxes asked for keeps the last frame and
// replaces their primitives; any other request builds the frame whole.

#include <gtest/gtest.h>

#include "elements/support.hpp"

using namespace kui;
using kui::testing::open;

namespace {

constexpr std::uint64_t first_key = 1;
constexpr std::uint64_t second_key = 2;
const Bounds first_box{{10, 10}, {40, 20}};
const Bounds second_box{{60, 10}, {40, 20}};

// The colours are held by value because the paint may run after the caller's list is gone. Each
// colour is one fill of the whole box, so the list's length is the number of primitives and its
// last colour is the one seen.
Window::BoxPaint filled(std::vector<std::uint32_t> colours) {
    return [colours](Bounds b, Window& w, App&) {
        for (std::uint32_t c : colours)
            w.fill(b, rgb(c));
    };
}

// A grey window with two boxes painted red by the tree; counts how often the tree is built.
struct TwoBoxes {
    // Members are initialised in this order: open() needs t, and its callback counts in builds, so
    // both must stand before h. The callback also holds this, so the struct must stay where it was
    // made.
    TestApp t;
    int builds = 0;
    WindowHandle h = open(t, {120, 40}, [this](Window&, App&) {
        ++builds;
        auto box = [](std::uint64_t key, Bounds at) {
            return canvas([key](Bounds b, Window& w, App& app) {
                       w.paint_alone(key, b, filled({0xff0000}), app);
                   })
                .absolute()
                .left(px(at.origin.x))
                .top(px(at.origin.y))
                .w(px(at.size.width))
                .h(px(at.size.height));
        };
        return into_any(div()
                            .size_full()
                            .relative_position()
                            .bg(rgb(0x808080))
                            .child(box(first_key, first_box))
                            .child(box(second_key, second_box)));
    });
    Window& window() { return t.window(h); }
    Rgba at(Point p) {
        return window().capture_frame(t.app()).pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }
};

// The boxes span x 10 to 50 and 60 to 100, both y 10 to 30; the third point lies left of and below
// both.
constexpr Point in_first{20, 20};
constexpr Point in_second{70, 20};
constexpr Point outside{5, 35};

}  // namespace

TEST(AloneBoxes, ARepaintReplacesOnlyTheBoxesPrimitivesWithoutBuildingTheFrame) {
    TwoBoxes f;
    f.t.draw(f.h);
    // Counted while each box holds a single fill, so a first box of two fills must give exactly
    // one more.
    const std::size_t items = f.window().scene().size();
    const std::uint64_t frames = f.window().frame_count();

    // The first box now paints two primitives: the second's place in the scene moves on by one.
    f.window().repaint_alone(first_key, filled({0x00ff00, 0x0000ff}));
    ASSERT_TRUE(f.window().needs_draw());
    f.t.draw(f.h);
    EXPECT_EQ(f.builds, 1) << "the tree was built again";
    // A frame that keeps the last tree still counts as a frame.
    EXPECT_EQ(f.window().frame_count(), frames + 1);
    EXPECT_EQ(f.window().scene().size(), items + 1);
    // Asserted, since the next line dereferences the optional.
    ASSERT_TRUE(f.window().changed_area());
    EXPECT_EQ(*f.window().changed_area(), first_box);
    EXPECT_GT(f.at(in_first).b, 0.9F);

    // The second box's fill now sits one place later than when the tree painted it; a place
    // remembered from then would replace the wrong primitive.
    f.window().repaint_alone(second_key, filled({0xffffff}));
    f.t.draw(f.h);
    EXPECT_EQ(f.builds, 1);
    EXPECT_EQ(*f.window().changed_area(), second_box);
    EXPECT_GT(f.at(in_first).b, 0.9F) << "the first box keeps its repaint";
    const Rgba second = f.at(in_second);
    // The sum reaches 2.9 only with all three channels near 1; the tree's red gives about 1.
    EXPECT_GT(second.r + second.g + second.b, 2.9F) << "the second box is white";
    const Rgba grey = f.at(outside);
    EXPECT_NEAR(grey.r, 0.5F, 0.02F) << "the rest of the frame is kept";
}

TEST(AloneBoxes, AnyOtherRequestOrAnUnknownBoxBuildsTheFrameWhole) {
    struct Case {
        const char* name;
        std::function<void(Window&)> ask;
    };
    const Case cases[] = {
        {"a refresh meanwhile",
         [](Window& w) {
             w.repaint_alone(first_key, filled({0x0000ff}));
             w.refresh();
         }},
        {"an animation of another area",
         [](Window& w) {
             // The animated area ends at 5,5 and the box starts at 10,10, so even a request that
             // does not touch the box forces a whole build.
             w.repaint_alone(first_key, filled({0x0000ff}));
             w.request_animation_frame(Bounds{{0, 0}, {5, 5}});
         }},
        {"a box the last frame did not paint",
         [](Window& w) { w.repaint_alone(7, filled({0x0000ff})); }},
    };
    for (const Case& c : cases) {
        TwoBoxes f;
        f.t.draw(f.h);
        c.ask(f.window());
        f.t.draw(f.h);
        // One build for each of the two draws.
        EXPECT_EQ(f.builds, 2) << c.name;
        EXPECT_FALSE(f.window().changed_area()) << c.name << ": the whole window changes";
        EXPECT_GT(f.at(in_first).r, 0.9F) << c.name << ": the tree paints the box its own way";
        // The repaint request was used up by the whole build and must not ask for another frame.
        EXPECT_FALSE(f.window().needs_draw()) << c.name;
    }
}
