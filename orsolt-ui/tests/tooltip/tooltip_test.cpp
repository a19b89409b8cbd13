// Tooltips on a test clock: the overlay's delays, switches and immediate hiding, and elements that
// drive it from the pointer, in a window with the kit's root.

#include "orsolt-ui/tooltip/tooltip.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/tooltip/tooltip_overlay.hpp"
#include "orsolt-ui/tooltip/tooltip_trigger.hpp"
#include "support/chrome_window.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace orsolt::ui {
namespace {

using namespace std::chrono_literals;

// Makes a builder for a plain text tooltip. When built is given, each call of the builder raises
// it, so the counter must outlive the builder.
std::shared_ptr<const TooltipViewBuilder> text_builder(std::string text, int* built = nullptr) {
    return std::make_shared<const TooltipViewBuilder>(
        [text = std::move(text), built](kui::Window& w, kui::App& app) {
            if (built)
                ++*built;
            // The captured text is copied and not moved, because the builder may be called again
            // for a later frame.
            return Tooltip::text(kui::SharedString(text), w, app);
        });
}

// The overlay of a kit window, driven directly.
struct OverlayWindow {
    testing::ChromeWindow w{{600, 400}};
    // Taken from the window's root, so w has to be declared first. The optional is dereferenced
    // unchecked, which relies on ChromeWindow putting the kit's root in its window.
    kui::Entity<TooltipOverlay> overlay = *Root::tooltip_overlay(w.window(), w.app);
    int notified = 0;
    // Counts the overlay's notifications. The callback holds this, so an OverlayWindow must not be
    // moved or copied.
    kui::Subscription watch = w.app.observe(
        overlay, [this](const kui::Entity<TooltipOverlay>&, kui::App&) { ++notified; });

    // Runs f on the overlay inside an update and then settles the window, so the checks that
    // follow see its effects.
    template <class F>
    void with(F&& f) {
        w.app.update(overlay,
                     [&](TooltipOverlay& o, kui::Context<TooltipOverlay>& cx) { f(o, cx); });
        w.settle();
    }
    void show(kui::Bounds anchor, const char* text = "Tip") {
        with([&](TooltipOverlay& o, auto& cx) {
            o.show(TooltipRequest{.builder = text_builder(text), .anchor = anchor}, cx);
        });
    }
    void hide() {
        with([](TooltipOverlay& o, auto& cx) { o.hide(cx); });
    }
    // Moves the test clock and then lets the work that came due run. Nothing here waits in real
    // time.
    void wait(std::chrono::milliseconds d) {
        w.test_app.advance_clock(d);
        w.settle();
    }
    const TooltipOverlay& o() { return w.app.read(overlay); }
};

// Left and right stand in one row with 10 px between them, and lower sits 20 px below right. Each
// has its own anchor, which tells the tests whose tooltip is shown.
constexpr kui::Bounds left_box{{100, 200}, {40, 20}};
constexpr kui::Bounds right_box{{150, 200}, {40, 20}};
constexpr kui::Bounds lower_box{{150, 240}, {40, 20}};

TEST(TooltipOverlay, ShowsAfterItsDelayAndHidesAfterItsOwn) {
    OverlayWindow t;
    t.show(left_box);
    // Stopping 1 ms short and then adding it pins the moment down: not shown before the delay is
    // over, shown as soon as it is. The hide delay is checked the same way.
    t.wait(TooltipOverlay::show_delay - 1ms);
    EXPECT_FALSE(t.o().current()) << "still waiting";
    t.wait(1ms);
    ASSERT_TRUE(t.o().current());
    EXPECT_FALSE(t.o().slides()) << "a first tooltip enters";
    t.hide();
    t.wait(TooltipOverlay::hide_delay - 1ms);
    EXPECT_TRUE(t.o().current()) << "still shown";
    t.wait(1ms);
    EXPECT_FALSE(t.o().current());
}

TEST(TooltipOverlay, LeavingBeforeTheDelayShowsNothing) {
    OverlayWindow t;
    t.show(left_box);
    t.wait(200ms);
    t.hide();
    // Counted from the request this is 200 ms more than the show delay, so a request that was
    // still pending would have appeared by now.
    t.wait(TooltipOverlay::show_delay);
    EXPECT_FALSE(t.o().current());
}

TEST(TooltipOverlay, AShownTooltipIsReplacedAtOnceAndNeverHiddenBetween) {
    OverlayWindow t;
    t.show(left_box, "Left");
    t.wait(TooltipOverlay::show_delay);
    // Leaving one element and entering its neighbour within the hide delay.
    t.hide();
    // Has to stay below the hide delay, or the first tooltip would be gone and the second would
    // have to wait like a new one.
    t.wait(100ms);
    t.show(right_box, "Right");
    // No wait comes before this check: while one tooltip is shown, the next takes its place
    // without the show delay.
    ASSERT_TRUE(t.o().current());
    EXPECT_EQ(t.o().current()->anchor, right_box) << "switched without waiting";
    EXPECT_TRUE(t.o().slides());
    // Long enough for the hide asked for earlier to come due, had the second show not cancelled
    // it.
    t.wait(TooltipOverlay::hide_delay);
    EXPECT_TRUE(t.o().current()) << "the cancelled hide never runs";
    testing::save_screenshot(t.w.window(), t.w.app, "tooltip_slide.png");
    // This time without a hide in between, as a shown tooltip can also be replaced directly.
    t.show(lower_box, "Lower");
    EXPECT_EQ(t.o().current()->anchor, lower_box);
}

TEST(TooltipOverlay, HidingNowClearsEverythingAndAnIdleOverlayStaysQuiet) {
    OverlayWindow t;
    // Read after the window is set up, so notifications from the setup do not count.
    const int before = t.notified;
    t.with([](TooltipOverlay& o, auto& cx) { o.hide_now(cx); });
    EXPECT_EQ(t.notified, before) << "nothing to hide, nothing redrawn";
    t.show(left_box);
    // Called while the request still waits for its delay, so it must drop the pending tooltip as
    // well as a visible one.
    t.with([](TooltipOverlay& o, auto& cx) { o.hide_now(cx); });
    t.wait(TooltipOverlay::show_delay);
    EXPECT_FALSE(t.o().current()) << "the waiting tooltip was dropped";
}

// A window with one 100 x 40 box at (50, 100) carrying a tooltip.
struct TriggerWindow {
    // Kept as a member because the window's view reads it through this on each build. It is
    // declared before w and so outlives it.
    TooltipSpec spec;
    std::unique_ptr<testing::ChromeWindow> w;

    explicit TriggerWindow(TooltipSpec s) : spec(std::move(s)) {
        // Built in the body, once spec is filled in. The lambda holds this, so a TriggerWindow
        // must stay where it was made.
        w = std::make_unique<testing::ChromeWindow>(
            kui::Size{600, 400}, [this](kui::Div& view, kui::Window&, kui::App&) {
                auto box = kui::div();
                box.id("target")
                    .absolute()
                    .left(kui::px(50))
                    .top(kui::px(100))
                    .w(kui::px(100))
                    .h(kui::px(40))
                    .bg(design::design_color("border"));
                // The spec is passed as it is and not moved, since the next build of the view
                // needs it again.
                view.child(attach_tooltip(std::move(box), spec));
            });
    }
    const TooltipOverlay& overlay() {
        return w->app.read(*Root::tooltip_overlay(w->window(), w->app));
    }
    void move(kui::Point at) {
        w->test_app.simulate_mouse_move(w->handle, at);
        w->settle();
    }
    void wait(std::chrono::milliseconds d) {
        w->test_app.advance_clock(d);
        w->settle();
    }
};

TEST(TooltipTrigger, HoveringShowsTheTooltipAtTheElementAndALeftPressHidesIt) {
    TriggerWindow t(TooltipSpec{.text = kui::SharedString("Copy the lap"),
                                .action = "input::Copy",
                                .key_context = "Input",
                                .builder = nullptr});
    // The centre of the box: 50 + 100 / 2 and 100 + 40 / 2.
    t.move({100, 120});
    t.wait(TooltipOverlay::show_delay);
    ASSERT_TRUE(t.overlay().current());
    // The anchor is the element's bounds, not the pointer's position.
    EXPECT_EQ(t.overlay().current()->anchor, (kui::Bounds{{50, 100}, {100, 40}}));
    t.wait(200ms);
    testing::save_screenshot(t.w->window(), t.w->app, "tooltip_with_key.png");

    // The right press has to come first, as the left one takes the tooltip away.
    t.w->press({100, 120}, kui::MouseButton::right);
    EXPECT_TRUE(t.overlay().current()) << "a right press leaves it";
    t.w->press({100, 120}, kui::MouseButton::left);
    EXPECT_FALSE(t.overlay().current()) << "a left press hides it at once";

    // Moves out, back in and out again with no time passing. Entering starts a new delay, and
    // leaving must cancel it before the wait below.
    t.move({400, 300});
    t.move({100, 120});
    t.move({400, 300});
    t.wait(TooltipOverlay::show_delay);
    EXPECT_FALSE(t.overlay().current()) << "left before the delay";
}

TEST(TooltipTrigger, ABuilderWinsOverTheTextAndAnEmptySpecAttachesNothing) {
    int built = 0;
    TriggerWindow t(TooltipSpec{.text = kui::SharedString("ignored"),
                                .action = std::nullopt,
                                .key_context = std::nullopt,
                                .builder = text_builder("Built", &built)});
    t.move({100, 120});
    t.wait(TooltipOverlay::show_delay);
    ASSERT_TRUE(t.overlay().current());
    // Only checked to be above zero, as the number of calls depends on how many frames are drawn.
    EXPECT_GT(built, 0) << "drawn through the builder";

    // A spec with neither text nor builder, in a window of its own, hovered for the same time as
    // the one above.
    TriggerWindow none(TooltipSpec{});
    none.move({100, 120});
    none.wait(TooltipOverlay::show_delay);
    EXPECT_FALSE(none.overlay().current());
}

TEST(TooltipTrigger, AWindowWithoutTheKitsRootShowsNoTooltip) {
    // Used as the window's view directly, so no kit root stands above the element.
    struct Bare {
        kui::AnyElement render(kui::Window&, kui::Context<Bare>&) {
            return kui::into_any(attach_tooltip(kui::div().id("t").size(kui::px(50)),
                                                TooltipSpec{.text = kui::SharedString("x"),
                                                            .action = std::nullopt,
                                                            .key_context = std::nullopt,
                                                            .builder = nullptr}));
        }
    };
    kui::TestApp test_app;
    kui::WindowHandle h = test_app.open_window<Bare>(
        {100, 100}, [](kui::Window&, kui::Context<Bare>&) { return Bare{}; });
    test_app.draw(h);
    // Lies inside the element of 50 px, so the hover really reaches the tooltip's trigger.
    test_app.simulate_mouse_move(h, {20, 20});
    test_app.advance_clock(TooltipOverlay::show_delay);
    test_app.run_until_parked();
    // The lookup gives an empty optional here, so code that attaches tooltips has to test it
    // before use.
    EXPECT_FALSE(Root::tooltip_overlay(test_app.window(h), test_app.app()));
}

}  // namespace
}  // namespace orsolt::ui
