/*
 * Tests the overlay bar at two levels. The first tests call its pure helpers for texts, icons,
 * seeking and shading with plain numbers. The later ones open a test window through BarWindow,
 * which hosts a BarView, and read back bounds, accessibility nodes and drawn texts. The bar
 * reports its own rectangle through the laid_out action into storage that view and window share,
 * so a frame has to be drawn before anything is measured.
 */
#include "kelvanor-desk/video/video_overlay_bar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orsolt-ui/init.hpp"
#include "orsolt-ui/slider/slider_state.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

TEST(VideoOverlayBar, TextsAndIconsFollowTheControls) {
    // Muting wins over the level: 0.5 shows the "off" icon when muted and the low one otherwise.
    EXPECT_STREQ(volume_icon(true, 0.5F), "figma-volume-off");
    EXPECT_STREQ(volume_icon(false, 0.05F), "figma-volume");
    EXPECT_STREQ(volume_icon(false, 0.5F), "orsolt-volume-low");
    EXPECT_STREQ(volume_icon(false, 0.9F), "orsolt-volume-high");
    EXPECT_EQ(speed_text(1.0F), "1.00x");
    EXPECT_EQ(speed_text(1.25F), "1.25x");
    // Both distance axes round to whole metres, while time keeps three decimals. A missing value
    // shows a dash instead of a number.
    EXPECT_EQ(progress_text(1234.56, CursorAxis::distance), "1235 m");
    EXPECT_EQ(progress_text(1234.56, CursorAxis::track_distance), "1235 m");
    EXPECT_EQ(progress_text(83.1234, CursorAxis::time), "83.123 s");
    EXPECT_EQ(progress_text(std::nullopt, CursorAxis::time), "\u2014");
}

TEST(VideoOverlayBar, TheProgressTrackSeeksWithinTheRangeOnly) {
    // 150 is halfway through 100..200, and values outside are held to 0 or 1. A missing range, or
    // one so narrow that dividing by its width would mean nothing, gives 0.
    const AxisRange lap{100.0, 200.0};
    EXPECT_DOUBLE_EQ(progress_fraction(150.0, lap), 0.5);
    EXPECT_DOUBLE_EQ(progress_fraction(250.0, lap), 1.0);
    EXPECT_DOUBLE_EQ(progress_fraction(50.0, lap), 0.0);
    EXPECT_DOUBLE_EQ(progress_fraction(150.0, std::nullopt), 0.0);
    EXPECT_DOUBLE_EQ(progress_fraction(150.0, AxisRange{150.0, 150.0000001}), 0.0);

    // The arguments are the pointer's x, the track's left edge and its width: (60 - 10) / 200 =
    // 0.25, so the position is 100 + 0.25 * 100 = 125. A pointer beyond either end seeks to that
    // end of the range.
    EXPECT_DOUBLE_EQ(*seek_position(60.0F, 10.0F, 200.0F, lap), 125.0);
    EXPECT_DOUBLE_EQ(*seek_position(-40.0F, 10.0F, 200.0F, lap), 100.0);
    EXPECT_DOUBLE_EQ(*seek_position(400.0F, 10.0F, 200.0F, lap), 200.0);
    // A track of zero or infinite width gives no usable fraction, so there is no position, rather
    // than a clamped one. The same goes for a missing or nearly empty range below.
    EXPECT_FALSE(seek_position(60.0F, 10.0F, 0.0F, lap));
    EXPECT_FALSE(seek_position(60.0F, 10.0F, std::numeric_limits<float>::infinity(), lap));
    EXPECT_FALSE(seek_position(60.0F, 10.0F, 200.0F, std::nullopt));
    EXPECT_FALSE(seek_position(60.0F, 10.0F, 200.0F, AxisRange{150.0, 150.0000001}));
}

// The band a tile shades behind the bar: the tile's width, the bar's top, the bar's bottom plus
// the inset (rounded up to a device pixel) or the tile's bottom, whichever is higher.
TEST(VideoOverlayBar, ATileShadesItsOwnPartBehindTheBar) {
    const OverlayRect tile{10, 0, 200, 100};
    struct Case {
        const char* what;
        OverlayRect bar;
        float inset, scale;
        std::optional<OverlayRect> band;
    };
    // In the first case the bar ends at 98 and the inset takes it to 104, so the tile's bottom at
    // 100 cuts the band to a height of 60. In the rounding case 40 + 30.2 + 6 = 76.2 is 152.4
    // device pixels at scale 2, which goes up to 153, or 76.5, leaving 36.5. A bar that misses the
    // tile entirely gives no band.
    const Case cases[] = {
        {"inset reaches past the tile", {16, 40, 188, 58}, 6, 1, OverlayRect{10, 40, 200, 60}},
        {"inset within the tile", {16, 40, 188, 30}, 6, 1, OverlayRect{10, 40, 200, 36}},
        {"bottom rounded up", {16, 40, 188, 30.2F}, 6, 2, OverlayRect{10, 40, 200, 36.5F}},
        {"bar wider than the tile", {0, 50, 500, 44}, 6, 1, OverlayRect{10, 50, 200, 50}},
        {"bar below the tile", {16, 120, 188, 30}, 6, 1, std::nullopt},
        {"bar above the tile", {16, -50, 188, 20}, 6, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto band = shade_band(tile, c.bar, c.inset, c.scale);
        ASSERT_EQ(band.has_value(), c.band.has_value());
        // Cases that expect no band end here, as both optionals are empty and can't be
        // dereferenced.
        if (!band)
            continue;
        EXPECT_FLOAT_EQ(band->x, c.band->x);
        EXPECT_FLOAT_EQ(band->y, c.band->y);
        EXPECT_FLOAT_EQ(band->width, c.band->width);
        EXPECT_FLOAT_EQ(band->height, c.band->height);
    }
}

// The bar at the bottom of a box 30 rems wide, as the panel lays it over its tiles.
// Play and mute flip the bar's own state, as the panel's commands do.
struct BarView {
    kui::Entity<orsolt::ui::SliderState> volume, speed;
    // Shared, so the window helper can still read the rectangle after the view has been moved into
    // its entity.
    std::shared_ptr<OverlayRect> bar = std::make_shared<OverlayRect>();
    bool playing = false, muted = false;
    kui::AnyElement render(kui::Window& window, kui::Context<BarView>& cx) {
        OverlayBarActions actions;
        actions.previous_frame = actions.next_frame = actions.reset_speed = [](kui::App&) {};
        // The callbacks hold the entity handle, not a pointer to this view, and change the state
        // through app.update.
        const kui::Entity<BarView> self = cx.entity();
        actions.toggle_playing = [self](kui::App& app) {
            app.update(self, [](BarView& v, kui::Context<BarView>& c) {
                v.playing = !v.playing;
                // Asks for the view to be rendered again; without it the flipped state would not
                // reach the button labels and the tooltip.
                c.notify();
            });
        };
        actions.toggle_mute = [self](kui::App& app) {
            app.update(self, [](BarView& v, kui::Context<BarView>& c) {
                v.muted = !v.muted;
                c.notify();
            });
        };
        actions.seek = [](float, float, float, kui::App&) {};
        // Copies the shared pointer into the callback, so the layout result lands in the same
        // rectangle that BarWindow reads.
        actions.laid_out = [bar = bar](OverlayRect r) { *bar = r; };
        actions.pointer_pressed = [](float, float, kui::App&) {};
        actions.pointer_moved = [](float, float, bool, kui::App&) {};
        const OverlaySliders sliders{volume, speed, std::make_shared<bool>(false),
                                     std::make_shared<bool>(false)};
        auto box = kui::div();
        // Sized in rems so that the box grows with the root size as the bar does: 420 by 280 at
        // 14, 630 by 420 at 21, both inside the 1000 by 600 window.
        box.relative_position().w(kui::rems(30)).h(kui::rems(20));
        box.child(
            video_overlay_bar({.playing = playing, .muted = muted, .range = AxisRange{0.0, 90.0}},
                              std::move(actions), sliders, window, cx.app()));
        return kui::into_any(std::move(box));
    }
};

// Owns a test app with one window showing a BarView. The constructor initialises the UI library,
// opens the window, sets the root size and then draws, so bounds read afterwards belong to a
// complete frame at that size. Later changes show up only after another draw, which drawn_texts
// does and button does not.
struct BarWindow {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle{};
    std::shared_ptr<OverlayRect> bar;
    explicit BarWindow(float rem) {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {1000, 600};
        handle = *app.open_window(options, [this](kui::Window&, kui::App& a) {
            BarView view{a.new_entity_with(orsolt::ui::SliderState{}),
                         a.new_entity_with(orsolt::ui::SliderState{})};
            // Taken before the view is moved into its entity on the next line, since the move
            // would leave its pointer empty.
            bar = view.bar;
            return kui::to_any_view(a.new_entity_with(std::move(view)));
        });
        // Set before the draw below, so the first measured frame is already laid out with it.
        test_app.window(handle).set_rem_size(rem);
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // The texts of the frame drawn now (the tooltip's among them once it shows).
    std::vector<std::string> drawn_texts() {
        test_app.draw(handle);
        std::vector<std::string> texts;
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            texts.push_back(text->line.text());
        return texts;
    }
    // Finds a button by its accessible label in the most recently drawn frame. A label that isn't
    // there records a failure and returns empty bounds, so the caller carries on.
    kui::Bounds button(std::string_view label) {
        for (const auto& node : test_app.window(handle).access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.str() == label)
                return node.bounds;
        ADD_FAILURE() << "no button " << label;
        return {};
    }
};

// At a larger root size (a larger theme font) every length of the bar grows by the same factor:
// the buttons, the bar's padding above and beside them, the gaps between them and the bar itself.
TEST(VideoOverlayBar, ItsLengthsGrowWithTheRootSize) {
    struct Case {
        const char* what;
        // Plain function pointers suffice because the measuring lambdas capture nothing; the same
        // one runs on both windows.
        float (*measure)(BarWindow&);
    };
    const Case cases[] = {
        {"button width", [](BarWindow& w) { return w.button("Play").size.width; }},
        {"button height", [](BarWindow& w) { return w.button("Play").size.height; }},
        {"gap between buttons",
         [](BarWindow& w) {
             const kui::Bounds prev = w.button("Previous frame"), play = w.button("Play");
             return play.origin.x - (prev.origin.x + prev.size.width);
         }},
        {"padding and progress area above the buttons",
         [](BarWindow& w) { return w.button("Play").origin.y - w.bar->y; }},
        {"padding below the buttons",
         [](BarWindow& w) {
             const kui::Bounds play = w.button("Play");
             return w.bar->y + w.bar->height - (play.origin.y + play.size.height);
         }},
        {"left padding and group",
         [](BarWindow& w) { return w.button("Mute").origin.x - w.bar->x; }},
        {"bar height", [](BarWindow& w) { return w.bar->height; }},
    };
    // 21 / 14 = 1.5, the factor each length is expected to grow by.
    BarWindow plain(14.0F), larger(21.0F);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float at_plain = c.measure(plain);
        // A length of zero would meet the scaling check below whatever the bar did, so it is ruled
        // out first.
        ASSERT_GT(at_plain, 0.0F);
        // Half a pixel of slack leaves room for lengths that are rounded to whole pixels.
        EXPECT_NEAR(c.measure(larger), at_plain * 1.5F, 0.5F);
    }
}

// The tooltip under the pointer follows a click at once, and carries the shortcut's keys.
TEST(VideoOverlayBar, TooltipsFollowTheStateAndCarryTheKeys) {
    struct Case {
        const char *button, *after, *before_tip, *after_tip;
    };
    const Case cases[] = {
        {"Play", "Pause", "Play (Space)", "Pause (Space)"},
        {"Mute", "Unmute", "Mute (Ctrl+M)", "Unmute (Ctrl+M)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // A new window per case, so neither the toggled state nor the hover carries over from the
        // previous button.
        BarWindow w(14.0F);
        const kui::Bounds b = w.button(c.button);
        const kui::Point centre{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
        // The pointer has to rest on the button while the test clock advances, as the tooltip
        // appears after a delay. It stays at the same point for the click, so the tooltip is still
        // up when the state changes.
        w.test_app.simulate_mouse_move(w.handle, centre);
        w.test_app.advance_clock(std::chrono::seconds(1));
        const auto has = [](const std::vector<std::string>& texts, std::string_view text) {
            return std::ranges::find(texts, text) != texts.end();
        };
        EXPECT_TRUE(has(w.drawn_texts(), c.before_tip));
        w.test_app.simulate_mouse_down(w.handle, centre);
        w.test_app.simulate_mouse_up(w.handle, centre);
        // Lets the work started by the click finish, so that the next draw shows the new state.
        w.test_app.run_until_parked();
        const auto after = w.drawn_texts();
        EXPECT_TRUE(has(after, c.after_tip)) << "the shown tooltip is rebuilt";
        EXPECT_FALSE(has(after, c.before_tip));
        // Reads the frame drawn just above; button itself records a failure if the new label is
        // missing.
        EXPECT_NO_FATAL_FAILURE(w.button(c.after));
    }
}

}  // namespace
}  // namespace kelvanor::desk
