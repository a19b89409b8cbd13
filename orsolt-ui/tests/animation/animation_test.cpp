// The kit's animators: the notification slide per placement, the property transition, its
// builder and its easing, and a transition drawn on the test clock.

#include "orsolt-ui/animation/notification_slide.hpp"
#include "orsolt-ui/animation/transition.hpp"
#include "support/chrome_window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace orsolt::ui {
namespace {

using namespace std::chrono_literals;

// Takes the stored number as it stands without looking at its unit, so it suits only lengths given
// in pixels. An unset length stays unset, which lets callers tell it from zero.
std::optional<float> px_of(const std::optional<kui::Length>& l) {
    if (!l)
        return std::nullopt;
    return l->definite.absolute.value;
}

// Starts with one shadow in the list, so that a slide which removes the shadow can be told from
// one that leaves it alone.
kui::StyleRefinement with_shadow() {
    kui::StyleRefinement s;
    s.box_shadows = std::vector<kui::BoxShadow>{kui::BoxShadow{}};
    return s;
}

TEST(Transition, TheEaseInOutCurveIsHeldToItsRangeAndPassesNaN) {
    struct Case {
        float t, eased;
    };
    // Below one half the curve is 4t³, so 0.25 gives 0.0625; above it is 1 - (2 - 2t)³ / 2, so
    // 0.75 gives 1 - 0.125 / 2 = 0.9375. Inputs of -1 and 2 are held to 0 and 1.
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{0.25F, 0.0625F}, Case{0.5F, 0.5F},
                          Case{0.75F, 0.9375F}, Case{1, 1}, Case{2, 1}}) {
        SCOPED_TRACE(c.t);
        EXPECT_FLOAT_EQ(ease_in_out_cubic(c.t), c.eased);
    }
    // EXPECT_FLOAT_EQ tolerates a few units in the last place, so the midpoint, where the two
    // halves meet, is compared again without tolerance.
    EXPECT_EQ(ease_in_out_cubic(0.5F), 0.5F) << "exactly";
    EXPECT_TRUE(std::isnan(ease_in_out_cubic(std::numeric_limits<float>::quiet_NaN())));
}

// The index counts from zero and the result from one, so index 7 gives 8. An index past the end
// gives the last value instead of reading outside the table.
TEST(Transition, FrameStepsCountOneToSixteenFramesAndHoldTheLastPastTheTable) {
    EXPECT_EQ(video_step_lookup(0), 1);
    EXPECT_EQ(video_step_lookup(7), 8);
    EXPECT_EQ(video_step_lookup(15), 16);
    EXPECT_EQ(video_step_lookup(99), 16);
}

TEST(NotificationSlide, EachPlacementEntersAndLeavesByItsSide) {
    struct Case {
        const char* name;
        std::uint8_t placement;
        bool closing, animate;
        float t;
        std::optional<float> top, left;
        float opacity;
        bool shadow;
    };
    // With a distance of 45, entering moves along top from the full offset to zero: at t = 0.5 the
    // offset is 45 * (1 - 0.5) = 22.5, negative for the top placements. Leaving runs the other
    // way, along left for the four corner placements and along top for the two centred ones.
    // Without motion the end state applies at once, even at t = 0.
    const std::vector<Case> cases{
        {"top right entering", 1, false, true, 0.5f, -22.5f, std::nullopt, 0.5f, false},
        {"bottom left entering", 2, false, true, 0.5f, 22.5f, std::nullopt, 0.5f, false},
        {"top centre entering", 4, false, true, 0.f, -45.f, std::nullopt, 0.f, false},
        {"bottom centre entering", 5, false, true, 0.f, 45.f, std::nullopt, 0.f, false},
        {"no shadow just before 85 %", 0, false, true, 0.849f, -45.f * 0.151f, std::nullopt, 0.849f,
         false},
        {"the shadow from 85 %", 0, false, true, 0.85f, -45.f * 0.15f, std::nullopt, 0.85f, true},
        {"unknown placement still fades", 9, false, true, 0.5f, 0.f, std::nullopt, 0.5f, false},
        {"entering without motion", 3, false, false, 0.f, 0.f, std::nullopt, 1.f, true},
        {"top left leaving", 0, true, true, 0.5f, std::nullopt, -22.5f, 0.5f, false},
        {"bottom right leaving", 3, true, true, 0.5f, std::nullopt, 22.5f, 0.5f, false},
        {"top centre leaving", 4, true, true, 1.f, -45.f, std::nullopt, 0.f, false},
        {"bottom centre leaving", 5, true, true, 1.f, 45.f, std::nullopt, 0.f, false},
        {"leaving without motion", 1, true, false, 0.f, std::nullopt, 45.f, 0.f, false},
        {"unknown placement leaving", 7, true, true, 0.5f, std::nullopt, std::nullopt, 0.5f, false},
    };
    for (const Case& c : cases) {
        NotificationSlide slide{45, c.placement, c.animate, c.closing};
        kui::StyleRefinement s = slide.apply(with_shadow(), c.t);
        // An empty expectation means that the slide must leave the field unset, which is not the
        // same as setting it to zero. The fallback of -999 turns a missing value into a plain
        // mismatch instead of a read from an empty optional.
        if (c.top)
            EXPECT_NEAR(px_of(s.inset_value.top).value_or(-999), *c.top, 1e-4) << c.name;
        else
            EXPECT_FALSE(s.inset_value.top) << c.name;
        if (c.left)
            EXPECT_NEAR(px_of(s.inset_value.left).value_or(-999), *c.left, 1e-4) << c.name;
        else
            EXPECT_FALSE(s.inset_value.left) << c.name;
        EXPECT_NEAR(s.opacity_value.value_or(-1), c.opacity, 1e-5) << c.name;
        // An emptied shadow list is set, not left unset.
        ASSERT_TRUE(s.box_shadows) << c.name;
        EXPECT_EQ(s.box_shadows->size(), c.shadow ? 1u : 0u) << c.name;
    }
}

TEST(Transition, StepsRunInOrderAndALaterStepWins) {
    kui::StyleRefinement built;
    built.opacity_value = 0.3f;
    // A transition without steps leaves the style as it was built.
    EXPECT_EQ(TooltipTransition{}.apply(built, 0.5f).opacity_value, 0.3f);

    TooltipTransition two{
        {{TransitionProperty::opacity, 0, 1}, {TransitionProperty::opacity, 1, 0}}};
    // At 0.25 the first step gives 0.25 and the second 1 - 0.25 = 0.75. Both write the same field,
    // so the second result stays.
    EXPECT_NEAR(*two.apply(built, 0.25f).opacity_value, 0.75f, 1e-6);

    TooltipTransition moves{{{TransitionProperty::top, 0, 10},
                             {TransitionProperty::left, 20, 0},
                             {TransitionProperty::width, 100, 200}}};
    // At the halfway point the values are 5, 10 and 150; the second step shows that a range may
    // also run downwards. Height and opacity have no step here, so they keep what the built style
    // had.
    kui::StyleRefinement s = moves.apply(built, 0.5f);
    EXPECT_EQ(px_of(s.inset_value.top), 5.f);
    EXPECT_EQ(px_of(s.inset_value.left), 10.f);
    EXPECT_EQ(px_of(s.size_value.width), 150.f);
    EXPECT_FALSE(s.size_value.height);
    EXPECT_EQ(s.opacity_value, 0.3f);
}

TEST(Transition, TheBuilderKeepsEveryStepInCallOrder) {
    // The calls are nested, so the innermost one adds the first step. The two opacity steps are
    // kept side by side and not merged.
    Transition t = transition_height(
        transition_opacity(transition_opacity(transition_new(200ms), 0, 1), 1, 0.5f), 10, 40);
    EXPECT_EQ(t.duration, kui::Duration(200ms));
    EXPECT_EQ(t.steps, (std::vector<TransitionStep>{{TransitionProperty::opacity, 0, 1},
                                                    {TransitionProperty::opacity, 1, 0.5f},
                                                    {TransitionProperty::height, 10, 40}}));
    struct Case {
        float t, eased;
    };
    // The builder's default easing is a cubic ease-out, 1 - (1 - t)³, so 0.5 gives 1 - 0.125 =
    // 0.875. Progress outside 0 to 1 is held to the ends.
    for (Case c : std::vector<Case>{{0, 0}, {0.5f, 0.875f}, {1, 1}, {1.5f, 1}, {-1, 0}})
        EXPECT_NEAR((*t.easing)(c.t), c.eased, 1e-6) << c.t;
}

TEST(Transition, AnElementFadesInOnTheTestClock) {
    testing::ChromeWindow w{
        {200, 200}, [](kui::Div& view, kui::Window&, kui::App&) {
            view.child(with_transition(kui::div().w(kui::px(100)).h(kui::px(100)).bg(kui::white()),
                                       "fade", transition_opacity(transition_new(100ms), 0, 1)));
        }};
    kui::Rgba panel = testing::token_rgba("panel");
    struct Step {
        std::chrono::milliseconds after;
        float white_share;  // the eased progress
    };
    // Each time is added to the ones before it, so the frames are drawn at 0, 50 and 100 ms of a
    // 100 ms fade. Halfway through, the eased progress is already 0.875.
    for (Step s : std::vector<Step>{{0ms, 0}, {50ms, 0.875f}, {50ms, 1}}) {
        w.test_app.advance_clock(s.after);
        w.draw();
        kui::Rgba got = w.window().capture_frame(w.app).pixel(50, 50);
        // White at opacity a over the panel gives panel + (1 - panel) * a. The pixel at 50, 50
        // lies inside the 100 px square, and the tolerance of 0.02 is about five steps of an 8-bit
        // channel.
        EXPECT_NEAR(got.r, panel.r + (1 - panel.r) * s.white_share, 0.02) << s.white_share;
    }
}

}  // namespace
}  // namespace orsolt::ui
