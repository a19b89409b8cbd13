// The slider on a real window: presses and drags on the track, the nearer thumb of a range, key
// steps on a focused thumb, and a disabled slider that answers nothing.

#include "orsolt-ui/slider/slider.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "support/kit_screen.hpp"
#include "support/test_app.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {
namespace {

struct Host {
    std::function<kui::AnyElement(kui::Window&, kui::App&)> build;
    kui::AnyElement render(kui::Window& w, kui::Context<Host>& cx) { return build(w, cx); }
};

struct SliderWindow {
    kui::TestApp t;
    kui::App& app = t.app();
    kui::Entity<SliderState> state;
    kui::WindowHandle handle{};
    std::vector<SliderEvent> events;
    int presses_beneath = 0;  // left presses that reached the host under the slider
    kui::Subscription listening;

    SliderWindow(SliderState initial, bool disabled, kui::StyleRefinement style = {},
                 bool square_theme = false)
        : state((init(t.app()), t.app().new_entity_with(std::move(initial)))) {
        if (square_theme)
            Theme::global_mut(app).radius = 0;
        listening = app.subscribe<SliderEvent>(
            state, [this](const auto&, const SliderEvent& e, kui::App&) { events.push_back(e); });
        handle = t.open_window<Host>(
            {440, 60}, [this, disabled, style](kui::Window&, kui::Context<Host>&) {
                return Host{[this, disabled, style](kui::Window& w, kui::App& a) {
                    return kui::into_any(
                        kui::div()
                            .bg(kui::black())
                            .size_full()
                            .p(kui::px(20))
                            .on_mouse_down(kui::MouseButton::left,
                                           [this](const kui::MouseDownEvent&, kui::Window&,
                                                  kui::App&) { ++presses_beneath; })
                            .child(Slider(state).disabled(disabled).style(style).render(w, a)));
                }};
            });
        t.draw(handle);
        t.draw(handle);
    }
    kui::Point at(float fraction) {
        const SliderBounds& b = state.read(app).bounds;
        return {b.x + b.width * fraction, b.y + b.height / 2};
    }
    SliderValue value() { return state.read(app).value(); }
};

TEST(SliderView, APressAndADragMoveTheValueAndTheReleaseCommitsIt) {
    SliderWindow w(SliderState{}, false);
    ASSERT_GT(w.state.read(w.app).bounds.width, 300.0F);
    w.t.simulate_mouse_down(w.handle, w.at(0.25F));
    EXPECT_EQ(w.value(), SliderValue::single(25));
    w.t.simulate_mouse_move(w.handle, w.at(0.75F));
    EXPECT_EQ(w.value(), SliderValue::single(75));
    w.t.simulate_mouse_up(w.handle, {5, 5});  // outside the slider
    ASSERT_FALSE(w.events.empty());
    EXPECT_EQ(w.events.back().kind, SliderEvent::Kind::Commit);
    EXPECT_FALSE(w.state.read(w.app).dragging);
    EXPECT_TRUE(testing::shoot(w.t, w.handle, "slider_single.png").width > 0);
}

TEST(SliderView, ARangeMovesTheThumbNearerThePressAndKeysStepTheFocusedThumb) {
    SliderWindow w(SliderState{}.default_value(SliderValue::range(20, 80)), false);
    w.t.simulate_mouse_down(w.handle, w.at(0.45F));
    w.t.simulate_mouse_up(w.handle, w.at(0.45F));
    EXPECT_EQ(w.value(), SliderValue::range(45, 80));
    w.t.simulate_mouse_down(w.handle, w.at(0.70F));
    w.t.simulate_mouse_up(w.handle, w.at(0.70F));
    EXPECT_EQ(w.value(), SliderValue::range(45, 70));

    // A press on the end thumb focuses it without moving it; the keys then step it.
    const std::size_t before = w.events.size();
    w.t.simulate_mouse_down(w.handle, w.at(0.70F));
    w.t.simulate_mouse_up(w.handle, w.at(0.70F));
    EXPECT_EQ(w.value(), SliderValue::range(45, 70));
    EXPECT_EQ(w.events.size(), before) << "a press and release on a thumb commits nothing";
    EXPECT_TRUE(w.t.simulate_keystroke(w.handle, "right"));
    EXPECT_EQ(w.value(), SliderValue::range(45, 71));
    EXPECT_GT(w.events.size(), before);

    // A move after the press drags that thumb, and the release then commits.
    w.t.simulate_mouse_down(w.handle, w.at(0.71F));
    w.t.simulate_mouse_move(w.handle, w.at(0.90F));
    w.t.simulate_mouse_up(w.handle, w.at(0.90F));
    EXPECT_EQ(w.value(), SliderValue::range(45, 90));
    EXPECT_EQ(w.events.back().kind, SliderEvent::Kind::Commit);
}

// A press on a range's track moves the nearer thumb, but the track is no handle: moving on
// leaves the value, and only a thumb follows the pointer.
TEST(SliderView, ARangesTrackIsNotDraggedOnlyItsThumbsAre) {
    SliderWindow w(SliderState{}.default_value(SliderValue::range(20, 80)), false);
    w.t.simulate_mouse_down(w.handle, w.at(0.30F));
    EXPECT_EQ(w.value(), SliderValue::range(30, 80));
    w.t.simulate_mouse_move(w.handle, w.at(0.10F));
    w.t.simulate_mouse_move(w.handle, w.at(0.60F));
    EXPECT_EQ(w.value(), SliderValue::range(30, 80));
    w.t.simulate_mouse_up(w.handle, w.at(0.60F));
    EXPECT_EQ(w.events.back().kind, SliderEvent::Kind::Commit) << "the press moved a thumb";

    w.t.simulate_mouse_down(w.handle, w.at(0.30F));
    w.t.simulate_mouse_move(w.handle, w.at(0.10F));
    w.t.simulate_mouse_up(w.handle, w.at(0.10F));
    EXPECT_EQ(w.value(), SliderValue::range(10, 80)) << "the start thumb follows the pointer";
}

// A press on a single value's track starts its drag and goes no further, so what lies beneath
// the slider does not act on it too; a range's track is no handle and passes the press on.
TEST(SliderView, ASingleValuesTrackPressStopsThereARangesPassesOn) {
    const struct {
        SliderValue value;
        int reaching_beneath;
    } cases[] = {{SliderValue::single(0), 0}, {SliderValue::range(0, 100), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.is_range() ? "range" : "single");
        SliderWindow w(SliderState{}.default_value(c.value), false);
        w.t.simulate_mouse_down(w.handle, w.at(0.3F));
        w.t.simulate_mouse_up(w.handle, w.at(0.3F));
        EXPECT_NE(w.value(), c.value) << "the press moved the value";
        EXPECT_EQ(w.presses_beneath, c.reaching_beneath);
        w.t.simulate_mouse_down(w.handle, {5, 5});
        EXPECT_EQ(w.presses_beneath, c.reaching_beneath + 1) << "a press beside the slider";
    }
}

TEST(SliderView, ADisabledSliderTakesNoPressNorKeys) {
    SliderWindow w(SliderState{}.default_value(SliderValue::single(40)), true);
    w.t.simulate_mouse_down(w.handle, w.at(0.9F));
    w.t.simulate_mouse_up(w.handle, w.at(0.9F));
    w.t.simulate_keystroke(w.handle, "right");
    EXPECT_EQ(w.value(), SliderValue::single(40));
    EXPECT_TRUE(w.events.empty());
}

// The node assistive technology knows the single thumb by.
const kui::Window::AccessNode* value_node(SliderWindow& w) {
    for (const auto& node : w.t.window(w.handle).access_nodes())
        if (node.info.role == kui::AccessRole::slider && node.info.label.view() == "Value")
            return &node;
    return nullptr;
}

// Assistive technology's increment and decrement step the value as the arrow keys do; a disabled
// slider offers them too and refuses both.
TEST(SliderView, AssistiveTechnologyStepsTheValueUnlessTheSliderIsDisabled) {
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disabled" : "enabled");
        SliderWindow w(SliderState{}.default_value(SliderValue::single(40)), disabled);
        const kui::Window::AccessNode* node = value_node(w);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->info.orientation, kui::AccessOrientation::horizontal);
        const std::uint64_t key = node->key;
        kui::Window& window = w.t.window(w.handle);
        EXPECT_TRUE(window.perform_access_action(key, kui::AccessAction::increment));
        w.t.draw(w.handle);
        EXPECT_TRUE(window.perform_access_action(key, kui::AccessAction::increment));
        w.t.draw(w.handle);
        EXPECT_TRUE(window.perform_access_action(key, kui::AccessAction::decrement));
        w.t.draw(w.handle);
        EXPECT_EQ(w.value(), SliderValue::single(disabled ? 40 : 41));
        EXPECT_EQ(w.events.empty(), disabled);
        ASSERT_NE(value_node(w), nullptr);
        EXPECT_EQ(value_node(w)->info.numeric_value, disabled ? 40 : 41) << "the node follows";
    }
    SliderWindow w(SliderState{}, false);
    EXPECT_FALSE(w.t.window(w.handle).perform_access_action(12345, kui::AccessAction::increment))
        << "no node has that key";
}

// The focus ring of a thumb the pointer focused shows while it is dragged and not after; once a
// key is used it shows on the focused thumb, until the pointer is used again.
TEST(SliderView, AThumbsFocusRingShowsForTheKeyboardAndWhileDragged) {
    SliderWindow w(SliderState{}.default_value(SliderValue::single(50)), false);
    const kui::Hsla ring = design::design_color("primary");
    auto ring_shown = [&] {
        for (const kui::QuadPrimitive* quad :
             w.t.window(w.handle).scene().all<kui::QuadPrimitive>())
            if (quad->border_color == ring && quad->border_widths.left > 0)
                return true;
        return false;
    };
    EXPECT_FALSE(ring_shown());
    w.t.simulate_mouse_down(w.handle, w.at(0.5F));
    EXPECT_FALSE(ring_shown()) << "focused by a press, not yet dragged";
    w.t.simulate_mouse_move(w.handle, w.at(0.6F));
    EXPECT_TRUE(ring_shown()) << "while dragged";
    w.t.simulate_mouse_up(w.handle, w.at(0.6F));
    EXPECT_FALSE(ring_shown()) << "after the release";
    EXPECT_TRUE(w.t.simulate_keystroke(w.handle, "right"));
    EXPECT_TRUE(ring_shown()) << "after a key";
    w.t.simulate_mouse_down(w.handle, {5, 5});
    w.t.simulate_mouse_up(w.handle, {5, 5});
    EXPECT_FALSE(ring_shown()) << "a press elsewhere: the pointer is in use again";
}

}  // namespace
}  // namespace orsolt::ui

namespace orsolt::ui {
namespace {

bool near(kui::Rgba got, kui::Hsla want) {
    const kui::Rgba w = kui::to_rgba(want);
    return std::abs(got.r - w.r) < 0.05 && std::abs(got.g - w.g) < 0.05 &&
           std::abs(got.b - w.b) < 0.05;
}

// The caller's background colours the fill and its text colour the thumb; a square theme squares
// the track's ends and the fill, while round ends leave the track's corner pixel darker.
TEST(SliderView, TheCallersColoursGoToTheFillAndThumbAndASquareThemeSquaresTheTrack) {
    const kui::Hsla red{0, 1, 0.5F, 1};
    const kui::Hsla blue{0.66F, 1, 0.5F, 1};
    float corner[2] = {0, 0};
    for (const bool square : {false, true}) {
        kui::StyleRefinement style;
        style.background = red;
        style.text.color = blue;
        SliderWindow w(SliderState{}.default_value(SliderValue::single(60)), false, style, square);
        kui::FrameImage f = testing::shoot(w.t, w.handle, "slider_styled.png");
        const SliderBounds& b = w.state.read(w.app).bounds;
        auto pixel = [&](float x, float y) {
            return f.pixel(static_cast<int>(x), static_cast<int>(y));
        };
        EXPECT_TRUE(near(pixel(b.x + b.width * 0.3F, b.y + b.height / 2), red)) << square;
        EXPECT_TRUE(near(pixel(b.x + b.width * 0.6F, b.y + b.height / 2), blue)) << square;
        corner[square ? 1 : 0] = pixel(b.x, b.y).r;
    }
    // The host is black: a round end leaves the track's corner pixel darker than a square one.
    EXPECT_GT(corner[1], corner[0] + 0.1F) << corner[0] << " " << corner[1];
}

}  // namespace
}  // namespace orsolt::ui
