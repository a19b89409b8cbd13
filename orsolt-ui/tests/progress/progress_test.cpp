/*
 * Draws a 200 px wide progress bar in a test window and checks the quads in the scene, so a fill's
 * width is twice its percentage. The fixture owns the app and the window: set() changes the bar's
 * inputs and asks for a redraw, and draw() renders a frame and picks out the track, the fill and
 * the accessible value. The bar takes up a changed value when a frame is drawn, so the glide and
 * sweep tests draw once before they advance the clock, and their timings count from that frame.
 * The expected numbers fit an even glide of 150 ms and a sweep of one second.
 */
#include "orsolt-ui/progress/progress.hpp"
#include "support/kit_screen.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orsolt::ui {
namespace {

constexpr float track_width_px = 200;

TEST(Progress, MadeFromAnIdAloneEverythingElseStartsAtItsDefault) {
    // One id is a literal, the other is built from a std::string at run time; both must come back
    // equal from id().
    for (kui::ElementId id : {kui::ElementId("operation-progress"),
                              kui::ElementId(kui::SharedString(std::string("cloud-7-progress")))}) {
        Progress bar = Progress::make(id);
        EXPECT_EQ(bar.id(), id);
        EXPECT_EQ(bar.value_percent(), 0);
        EXPECT_FALSE(bar.is_loading());
        EXPECT_TRUE(bar.is_animated());
        EXPECT_FALSE(bar.fill_color().has_value());
        EXPECT_FALSE(bar.height_px().has_value());
        const kui::StyleRefinement& style = bar.style_overrides();
        EXPECT_FALSE(style.background.has_value());
        EXPECT_FALSE(style.size_value.width.has_value());
        EXPECT_FALSE(style.display.has_value());
    }
}

// One bar 200 px wide, as its fields say.
struct OneBar {
    float value = 0;
    bool loading = false;
    bool animated = true;
    std::optional<float> height_px;
    kui::StyleRefinement style;
    kui::AnyElement render(kui::Window&, kui::Context<OneBar>&) {
        // The bar is built anew on every render under the same id, so the progress of a glide has
        // to be kept outside this object.
        Progress bar =
            Progress::make("operation-progress").value(value).loading(loading).animated(animated);
        if (height_px)
            bar = std::move(bar).bar_height(*height_px);
        // This replaces the whole refinement. The height set above survives it because the bar
        // keeps its height apart from its style.
        bar.style() = style;
        return kui::into_any(kui::div().w(kui::px(track_width_px)).child(std::move(bar)));
    }
};

// What one frame shows of the bar. An empty fill means no quad had the fill colour; the track has
// no such mark and keeps its initial value when nothing matched.
struct Drawn {
    kui::QuadPrimitive track;
    std::optional<kui::QuadPrimitive> fill;
    // Stands for a missing progress bar node or one without a number. No test sets a value of -1,
    // so it cannot pass for a real reading.
    double accessible_value = -1;
};

class ProgressBar : public ::testing::Test {
  protected:
    ProgressBar() {
        init(app);
        handle = test_app.open_window<OneBar>({220, 20}, [&](kui::Window&, auto& cx) {
            // The view is created inside this callback, so its handle is kept here. set()
            // dereferences it and therefore needs the window to be open.
            bar = cx.entity();
            return OneBar{};
        });
        test_app.window(handle).set_rem_size(14);
    }

    // Changes the view without drawing it: the new inputs take effect, and a glide starts, at the
    // next draw().
    void set(const std::function<void(OneBar&)>& change) {
        app.update(*bar, [&](OneBar& b, kui::Context<OneBar>& cx) {
            change(b);
            cx.notify();
        });
    }

    // The track is the quad in the `border` colour, the fill the one in the theme's fill.
    Drawn draw() {
        test_app.draw(handle);
        kui::Window& window = test_app.window(handle);
        Drawn drawn;
        const kui::Hsla fill = Theme::global(app).fills.at(theme_entry::primary).color;
        // Quads are told apart by exact colour, so the border and primary colours must differ. If
        // several quads match, the last one in the scene's order is kept.
        for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>()) {
            if (quad->background == design::design_color("border"))
                drawn.track = *quad;
            else if (quad->background == fill)
                drawn.fill = *quad;
        }
        for (const auto& node : window.access_nodes())
            if (node.info.role == kui::AccessRole::progress_bar)
                drawn.accessible_value = node.info.numeric_value.value_or(-1);
        return drawn;
    }

    // Declared first because app refers into it. Members are destroyed in reverse order, so the
    // handle to the view is released while the app still exists.
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::optional<kui::Entity<OneBar>> bar;
    kui::WindowHandle handle{};
};

// Clamping applies to what is drawn: 150 fills 200 px, and -5 fills nothing, while the accessible
// value stays 150 or -5. The right end rounds once the clamped value is full, so 150 is round and
// 99.5, at 199 px, is still square.
TEST_F(ProgressBar, TheFillCoversTheValuesShareClampedAndEndsSquareUntilItIsFull) {
    struct Case {
        const char* name;
        float value;
        float fill_px;
        bool right_rounded;
    };
    const Case cases[] = {
        {"empty", 0, 0, false},
        {"part", 42, 84, false},
        {"nearly full", 99.5, 199, false},
        {"full", 100, 200, true},
        {"above full", 150, 200, true},
        {"below empty", -5, 0, false},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0, false},
    };
    // The design height is in rem, and the fixture sets one rem to 14 px. A radius of half the
    // thickness makes the end a semicircle.
    const float thickness = design::design_geometry("slider_track") * 14;
    for (const Case& c : cases) {
        set([&](OneBar& b) {
            b.value = c.value;
            // The cases share one window, so an animated bar would first show the previous case's
            // width and glide from there.
            b.animated = false;
        });
        const Drawn drawn = draw();
        // The fill is expected even at 0 %, as a quad of zero width.
        ASSERT_TRUE(drawn.fill) << c.name;
        EXPECT_FLOAT_EQ(drawn.track.bounds.size.width, track_width_px) << c.name;
        EXPECT_FLOAT_EQ(drawn.track.bounds.size.height, thickness) << c.name;
        EXPECT_FLOAT_EQ(drawn.track.radii.top_right, thickness / 2) << c.name;
        EXPECT_FLOAT_EQ(drawn.fill->bounds.size.width, c.fill_px) << c.name;
        EXPECT_FLOAT_EQ(drawn.fill->radii.top_left, thickness / 2) << c.name;
        EXPECT_FLOAT_EQ(drawn.fill->radii.bottom_right, c.right_rounded ? thickness / 2 : 0)
            << c.name;
        // NaN is unequal to itself, so an equality check could not pass for that case.
        if (!std::isnan(c.value)) {
            EXPECT_EQ(drawn.accessible_value, c.value) << c.name << ": read as given";
        }
    }
}

// While loading, the fill follows the clock and not the value: 40 % would be 80 px wide, but the
// sweep shows 50. The accessible value is still 40.
TEST_F(ProgressBar, ALoadingBarSweepsGrowingFromTheLeftAndKeepsItsRoundedEnds) {
    set([](OneBar& b) {
        b.value = 40;
        b.loading = true;
    });
    // Starts the sweep, so that the 250 ms below count from this frame.
    draw();
    // A quarter through the second the fill reaches a quarter across from the left end; three
    // quarters through, its left edge has caught up to the middle.
    test_app.advance_clock(std::chrono::milliseconds(250));
    Drawn drawn = draw();
    ASSERT_TRUE(testing::save_screenshot(test_app.window(handle), app, "progress_loading.png"));
    ASSERT_TRUE(drawn.fill);
    EXPECT_EQ(drawn.accessible_value, 40);
    EXPECT_GT(drawn.fill->radii.top_right, 0);
    EXPECT_TRUE(test_app.window(handle).needs_draw()) << "the sweep asks for the next frame";
    EXPECT_FLOAT_EQ(drawn.fill->bounds.origin.x - drawn.track.bounds.origin.x, 0);
    EXPECT_FLOAT_EQ(drawn.fill->bounds.size.width, 50);
    test_app.advance_clock(std::chrono::milliseconds(500));
    drawn = draw();
    // At 750 ms the right end is at 150 px, three quarters of the track, and the left end at 100,
    // which leaves 50 px between them.
    EXPECT_FLOAT_EQ(drawn.fill->bounds.origin.x - drawn.track.bounds.origin.x, 100);
    EXPECT_FLOAT_EQ(drawn.fill->bounds.size.width, 50);
}

// A glide runs from the last settled value to the newest one. A change midway keeps the start and
// the elapsed time and moves only the end, so the width can jump.
TEST_F(ProgressBar, ANewValueGlidesEvenlyFromTheSettledValueUnlessTheBarIsNotAnimated) {
    // Each call draws a frame, so measuring is also a step of the test: it can start a glide or
    // let one settle.
    const auto width = [&] { return draw().fill->bounds.size.width; };
    set([](OneBar& b) { b.value = 20; });
    EXPECT_FLOAT_EQ(width(), 40) << "the first drawing shows its value";
    set([](OneBar& b) { b.value = 80; });
    EXPECT_FLOAT_EQ(width(), 40);
    EXPECT_TRUE(test_app.window(handle).needs_draw());
    test_app.advance_clock(std::chrono::milliseconds(75));
    // Half of the 150 ms have passed: midway between 20 % and 80 % is 50 %, or 100 px.
    EXPECT_FLOAT_EQ(width(), 100);
    // Settled with no frame drawn since the glide's, the bar glides again from rest.
    test_app.advance_clock(std::chrono::milliseconds(125));
    set([](OneBar& b) { b.value = 50; });
    // The start is 80 % of the track, not the 100 px that were last drawn.
    EXPECT_FLOAT_EQ(width(), 160);
    test_app.advance_clock(std::chrono::milliseconds(75));
    EXPECT_FLOAT_EQ(width(), 130) << "half way from 80 % to 50 %";
    test_app.advance_clock(std::chrono::milliseconds(150));
    EXPECT_FLOAT_EQ(width(), 100);
    // 225 ms after the change the glide is over, and the bar must stop asking for frames or the
    // window would redraw without end.
    EXPECT_FALSE(test_app.window(handle).needs_draw());
    // A change while gliding goes on with that glide, from the value the bar settled at, and the
    // first change's timer settles the bar at the newest value when that glide would end.
    set([](OneBar& b) { b.value = 90; });
    EXPECT_FLOAT_EQ(width(), 100);
    test_app.advance_clock(std::chrono::milliseconds(75));
    EXPECT_FLOAT_EQ(width(), 140);
    set([](OneBar& b) { b.value = 10; });
    // The width drops from 140 px to 60 at once, because the start is still the settled 50 % and
    // not the 70 % just shown.
    EXPECT_FLOAT_EQ(width(), 60) << "half way from 50 % to 10 %";
    test_app.advance_clock(std::chrono::milliseconds(75));
    EXPECT_FLOAT_EQ(width(), 20);
    // The second change came 75 ms into the glide and is settled 75 ms later, not after a fresh
    // 150 ms.
    EXPECT_FALSE(test_app.window(handle).needs_draw());
    set([](OneBar& b) {
        b.value = 60;
        b.animated = false;
    });
    EXPECT_FLOAT_EQ(width(), 120) << "a bar that is not animated jumps";
}

// Loading has no visible effect while the glide runs. The frame at 175 ms finds it over and starts
// the sweep there; counted from the glide's end at 150 ms, the last width would be 55 px and not
// 50.
TEST_F(ProgressBar, ALoadingBarStillGlidingFinishesItsGlideBeforeItSweeps) {
    set([](OneBar& b) { b.value = 20; });
    draw();
    set([](OneBar& b) {
        b.value = 60;
        b.loading = true;
    });
    draw();
    test_app.advance_clock(std::chrono::milliseconds(75));
    EXPECT_FLOAT_EQ(draw().fill->bounds.size.width, 80) << "half way from 20 % to 60 %";
    test_app.advance_clock(std::chrono::milliseconds(100));
    draw();  // settled: the sweep starts from the left end
    test_app.advance_clock(std::chrono::milliseconds(250));
    EXPECT_FLOAT_EQ(draw().fill->bounds.size.width, 50) << "a quarter into the sweep";
}

// A height of 8 px gives corners of 4 px, except where the caller sets one: the 1 px at the top
// left applies to track and fill alike, so the fill keeps to the track's outline.
TEST_F(ProgressBar, ACustomHeightAndTheCallersCornersShapeTheBarButNeverItsColour) {
    set([](OneBar& b) {
        b.value = 50;
        b.animated = false;
        b.height_px = 8;
        b.style.background = kui::rgb(0xFF0000);
        b.style.corner_radii.top_left = kui::px(1);
    });
    // draw() searches by colour, so if the caller's red had replaced the border colour, no track
    // would be found and the height check would fail.
    const Drawn drawn = draw();
    ASSERT_TRUE(drawn.fill) << "the track keeps the border colour, the fill the theme's";
    EXPECT_FLOAT_EQ(drawn.track.bounds.size.height, 8);
    EXPECT_FLOAT_EQ(drawn.track.radii.bottom_left, 4);
    EXPECT_FLOAT_EQ(drawn.track.radii.top_left, 1);
    EXPECT_FLOAT_EQ(drawn.fill->radii.top_left, 1);
    EXPECT_FLOAT_EQ(drawn.fill->radii.bottom_left, 4);
    EXPECT_FLOAT_EQ(drawn.fill->bounds.size.width, 100);
}

}  // namespace
}  // namespace orsolt::ui
