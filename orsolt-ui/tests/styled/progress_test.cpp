/*
 * Checks the progress bar from its defaults to its animation. The first test reads a new bar's
 * properties without drawing it. The others draw bars in a window, pick out track and fill by
 * their background colour, and compare the widths with percentages of a 200 px track. The
 * animation test moves the test clock by hand, so each glide is seen at a chosen moment.
 */
#include "orsolt-ui/styled/progress.hpp"
#include "support/kit_screen.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/test_app.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace orsolt::ui {
namespace {

TEST(Progress, MadeFromAnIdAloneEverythingElseStartsAtItsDefault) {
    // One id comes from a literal and one from a string built at run time; both must come back
    // unchanged.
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

// The 220 px column less 10 px of padding on both sides leaves 200 px for each bar, the width the
// test expects of the tracks.
struct Bars {
    kui::AnyElement render(kui::Window&, kui::Context<Bars>&) {
        return kui::into_any(kui::div()
                                 .flex()
                                 .flex_col()
                                 .gap(kui::px(10))
                                 .p(kui::px(10))
                                 .w(kui::px(220))
                                 .child(Progress::make("gallery-progress"))
                                 .child(Progress::make("gallery-progress-half").value(50))
                                 .child(Progress::make("gallery-progress-loading").loading(true)));
    }
};

TEST(Progress, AFreshBarDrawsEmptyAtTheSliderTrackHeightAndALoadingBarSweeps) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    init(app);
    kui::WindowHandle handle =
        test_app.open_window<Bars>({240, 60}, [](kui::Window&, auto&) { return Bars{}; });
    kui::Window& window = test_app.window(handle);
    // Set before the draw, because the expected track height is the token in rems times 14.
    window.set_rem_size(14);
    test_app.draw(handle);
    ASSERT_TRUE(testing::save_screenshot(window, app, "progress_bars.png"));

    const float track = design::design_geometry("slider_track") * 14;
    std::vector<kui::Bounds> tracks, fills;
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>()) {
        // Quads are sorted by colour alone, so the secondary and primary tokens must differ for
        // this to work.
        if (quad->background == design::design_color("secondary"))
            tracks.push_back(quad->bounds);
        else if (quad->background == design::design_color("primary"))
            fills.push_back(quad->bounds);
    }
    ASSERT_EQ(tracks.size(), 3u);
    for (const kui::Bounds& b : tracks) {
        EXPECT_FLOAT_EQ(b.size.height, track);
        EXPECT_FLOAT_EQ(b.size.width, 200);
    }
    // The fresh bar's fill is empty; the half bar's covers 100 px; the loading bar's a quarter.
    std::vector<float> widths;
    for (const kui::Bounds& b : fills)
        widths.push_back(b.size.width);
    // Quads are compared in the order they were painted, which follows the order of the bars. An
    // empty fill still has to paint a quad of zero width, or the list would be one short.
    EXPECT_EQ(widths, (std::vector<float>{0, 100, 50}));
    EXPECT_TRUE(window.needs_draw()) << "the loading sweep asks for the next frame";
}

// The test changes these fields between draws, while the bar keeps the same id.
struct OneBar {
    float value = 20;
    bool animated = true;
    kui::AnyElement render(kui::Window&, kui::Context<OneBar>&) {
        return kui::into_any(
            kui::div()
                .w(kui::px(200))
                .child(Progress::make("operation-progress").value(value).animated(animated)));
    }
};

TEST(Progress, ANewValueGlidesFromTheValueLastDrawnUnlessTheBarIsNotAnimated) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    init(app);
    // Filled in while the window opens, since the view's entity exists only from then on. The set
    // lambda below dereferences it, so it may be called only after that.
    std::optional<kui::Entity<OneBar>> bar;
    kui::WindowHandle handle = test_app.open_window<OneBar>({200, 20}, [&](kui::Window&, auto& cx) {
        bar = cx.entity();
        return OneBar{};
    });
    kui::Window& window = test_app.window(handle);
    // Draws first, then measures, so each call also moves the bar on to the current clock time.
    // The colour is looked up again on each call and so follows a changed theme. With no matching
    // quad the result is -1, which no real fill can have.
    auto fill_width = [&] {
        test_app.draw(handle);
        for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
            if (quad->background == Theme::global(app).fills.at(theme_entry::primary).color)
                return quad->bounds.size.width;
        return -1.f;
    };
    auto set = [&](float value, bool animated) {
        app.update(*bar, [&](OneBar& b, kui::Context<OneBar>& cx) {
            b.value = value;
            b.animated = animated;
            // Reports the change, so that the view is rendered again with the new fields.
            cx.notify();
        });
    };
    EXPECT_FLOAT_EQ(fill_width(), 40) << "the first drawing shows its value at once";
    set(80, true);
    // The clock has not moved since the change, so the glide from 40 to 160 px is still at its
    // start.
    EXPECT_FLOAT_EQ(fill_width(), 40);
    EXPECT_TRUE(window.needs_draw());
    test_app.advance_clock(std::chrono::milliseconds(75));
    float half = fill_width();
    // The middle of the way from 40 to 160 is 100, and an eased-out glide is beyond it at half
    // time.
    EXPECT_GT(half, 100);  // eased out: past the middle half way through
    EXPECT_LT(half, 160);
    // A change while gliding starts from what is on screen, not from either end.
    set(0, true);
    EXPECT_FLOAT_EQ(fill_width(), half);
    test_app.advance_clock(std::chrono::milliseconds(150));
    EXPECT_FLOAT_EQ(fill_width(), 0);
    // Once the glide has ended the bar must stop asking for frames, or an idle window would keep
    // redrawing.
    EXPECT_FALSE(window.needs_draw());
    set(60, false);
    EXPECT_FLOAT_EQ(fill_width(), 120) << "a bar that is not animated jumps";
    // Without a colour of its own the bar fills with the theme's colour.
    Theme::global_mut(app).fills.at(theme_entry::primary).color = kui::rgb(0x11AA33);
    // The theme was changed directly and not through the view, so the window is told to redraw. A
    // fill still in the old colour would make fill_width return -1.
    window.refresh();
    EXPECT_FLOAT_EQ(fill_width(), 120);
}

}  // namespace
}  // namespace orsolt::ui
