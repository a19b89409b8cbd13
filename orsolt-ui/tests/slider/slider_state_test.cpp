// The slider's model: thumbs as fractions on linear and logarithmic scales, pointer positions to
// values with steps and stops, key steps, and the Change and Commit events.

#include "orsolt-ui/slider/slider_state.hpp"

#include <gtest/gtest.h>

#include "support/test_app.hpp"

namespace orsolt::ui {
namespace {

using Kind = SliderEvent::Kind;

// Drives a SliderState without any view and records the events it emits. The helpers call the
// model inside an entity update and then run the app until it is idle, so that `events` is up to
// date when a test looks at it. The constructor sets the track's bounds by hand, since nothing is
// drawn that could measure them. With those bounds a fraction f of the track is at x = 10 + 200 *
// f.
struct Slider {
    kui::TestApp t;
    // Bound to `t`, so it has to be declared after it and before `state`, which is created through
    // it.
    kui::App& app = t.app();
    kui::Entity<SliderState> state;
    std::vector<SliderEvent> events;
    kui::Subscription listening;

    explicit Slider(SliderState initial) : state(app.new_entity_with(std::move(initial))) {
        // The callback keeps `this`, so a Slider must stay where it was built. `listening` is
        // declared after `events` and therefore ends before the vector is destroyed.
        listening = app.subscribe<SliderEvent>(
            state, [this](const auto&, const SliderEvent& e, kui::App&) { events.push_back(e); });
        app.update(state, [](SliderState& s, kui::Context<SliderState>&) {
            s.bounds = {10, 0, 200, 20};
        });
    }
    const SliderState& read() { return state.read(app); }
    // Returns whether the model took the key, which is also true when the value was already at its
    // limit. `is_start` picks the start thumb of a range.
    bool key(std::string_view name, bool is_start = false, bool refuse = false) {
        bool handled = false;
        app.update(state, [&](SliderState& s, kui::Context<SliderState>& cx) {
            handled = s.handle_key(name, is_start, refuse, cx);
        });
        t.run_until_parked();
        return handled;
    }
    void press_at(float x, bool is_start = false) {
        app.update(state, [&](SliderState& s, kui::Context<SliderState>& cx) {
            s.update_by_position(true, x, 5, is_start, cx);
        });
        t.run_until_parked();
    }
    void release() {
        app.update(state, [](SliderState& s, kui::Context<SliderState>& cx) { s.release(cx); });
        t.run_until_parked();
    }
};

TEST(SliderState, FractionsFollowTheValueOnBothScales) {
    const SliderState plain = SliderState{}.default_value(SliderValue::single(42));
    EXPECT_FLOAT_EQ(plain.start_fraction, 0);
    EXPECT_FLOAT_EQ(plain.end_fraction, 0.42F);
    // The maximum stays at its default of 100, so 10 is one of the two decades from 1 to 100,
    // which is half the track.
    const SliderState log =
        SliderState{}.min(1).scale(SliderScale::Logarithmic).default_value(SliderValue::single(10));
    EXPECT_FLOAT_EQ(log.end_fraction, 0.5F);
    EXPECT_FLOAT_EQ(log.value_at_fraction(0.5F), 10);
    const SliderState outside = SliderState{}.default_value(SliderValue::single(150));
    EXPECT_FLOAT_EQ(outside.end_fraction, 1) << "stored as given, drawn at the end";
    EXPECT_EQ(outside.value(), SliderValue::single(150));
}

TEST(SliderStateDeathTest, ALogarithmicScaleNeedsAPositiveRange) {
    // The default minimum is 0 and the check runs as soon as the scale is set, so `min` has to be
    // called before `scale`.
    EXPECT_DEATH((void)SliderState{}.scale(SliderScale::Logarithmic),
                 "`min` must be greater than 0 for Logarithmic scale");
    // The default maximum of 100 is already below 150.
    EXPECT_DEATH((void)SliderState{}.min(150), "min <= max");
}

TEST(SliderState, ThePointerStepsTheValueAndTheThumbsNeverCross) {
    Slider s(SliderState{}.default_value(SliderValue::range(20, 80)));
    // The pointer is at 95, but the start thumb stops at the end thumb's 80.
    s.press_at(10 + 200 * 0.95F, true);
    EXPECT_EQ(s.read().value(), SliderValue::range(80, 80));
    EXPECT_FLOAT_EQ(s.read().start_fraction, s.read().end_fraction);
    ASSERT_EQ(s.events.size(), 1U);
    EXPECT_EQ(s.events.back().kind, Kind::Change);
    s.release();
    ASSERT_EQ(s.events.size(), 2U);
    EXPECT_EQ(s.events.back().kind, Kind::Commit);
    s.release();
    EXPECT_EQ(s.events.size(), 2U) << "a release without a drag commits nothing";

    // Off the step grid: the value rounds past the range while the thumb stays at the pointer.
    Slider off(SliderState{}.min(0.4F).max(9.6F));
    // Left of the track counts as its start, 0.4, which rounds to 0 with a step of 1.
    off.press_at(0);
    EXPECT_EQ(off.read().value(), SliderValue::single(0));
    // Beyond the right end the fraction is held at 1, and 9.6 rounds to 10.
    off.press_at(500);
    EXPECT_EQ(off.read().value(), SliderValue::single(10));
    EXPECT_FLOAT_EQ(off.read().end_fraction, 1);
}

// New stops replace the old ones, within the range set before them; none in range leaves none.
TEST(SliderState, StopsReplaceTheEarlierOnesAndKeepOnlyThoseInTheRangeSetBeforeThem) {
    const SliderState ranged = SliderState{}.min(1).max(4).stops({4, 1, 2.5F, INFINITY, 0.5F});
    EXPECT_EQ(ranged.stop_values, (std::vector<float>{1, 2.5F, 4}));
    // Each call works on a copy, so `ranged` keeps its three stops. Both 5 and 6 lie above the
    // maximum of 4, and NaN is dropped too.
    EXPECT_TRUE(SliderState(ranged).stops({5, 6, NAN}).stop_values.empty());
    EXPECT_TRUE(SliderState(ranged).stops({}).stop_values.empty());
}

TEST(SliderState, StopsSnapThePointerToTheNearestOneAndTheLowerOnATie) {
    // The stops come out sorted and without duplicates, and those outside 0..100 or not a number
    // are gone.
    Slider s(SliderState{}.stops({100, 0, 0, -5, NAN, 50, 101}));
    EXPECT_EQ(s.read().stop_values, (std::vector<float>{0, 50, 100}));
    s.press_at(10 + 50);  // a quarter: halfway between 0 and 50
    EXPECT_EQ(s.read().value(), SliderValue::single(0));
    // 90 of 200 px is the value 45, which is 5 away from the stop at 50 and 45 away from the one
    // at 0.
    s.press_at(10 + 90);
    EXPECT_EQ(s.read().value(), SliderValue::single(50));
    EXPECT_FLOAT_EQ(s.read().end_fraction, 0.5F) << "the thumb jumps to the stop";
}

TEST(SliderState, KeysStepByTheStepOrThroughTheStops) {
    struct Case {
        std::vector<float> stops;
        float value;
        std::string key;
        float expected;
    };
    // Without stops an arrow adds or takes 1 and a page key 10, counted from the value itself, so
    // 42.5 goes to 43.5 and not to a whole number. With stops a page key moves five places, from 2
    // to 7. Both kinds are held at the ends, as 5 less 10 gives 0.
    const std::vector<Case> cases = {
        {{}, 42.5F, "right", 43.5F},
        {{}, 42, "pageup", 52},
        {{}, 42, "home", 0},
        {{}, 42, "end", 100},
        {{}, 5, "pagedown", 0},
        {{}, 42, "down", 41},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 2, "pageup", 7},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 2, "pagedown", 1},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 8, "right", 8},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 5, "left", 4},
    };
    for (const Case& c : cases) {
        // An empty `stops` list leaves the slider stepping by its step.
        Slider s(SliderState{}.stops(c.stops).default_value(SliderValue::single(c.value)));
        EXPECT_TRUE(s.key(c.key)) << c.key;
        EXPECT_EQ(s.read().value(), SliderValue::single(c.expected))
            << c.key << " from " << c.value;
    }
}

TEST(SliderState, AKeyThatChangesNothingIsHandledWithoutEventsAndOtherKeysAreNot) {
    Slider s(SliderState{}.default_value(SliderValue::single(100)));
    // The value is already at the maximum: the key is taken, but nothing is emitted.
    EXPECT_TRUE(s.key("right"));
    EXPECT_TRUE(s.events.empty());
    EXPECT_FALSE(s.key("a"));
    EXPECT_FALSE(s.key("left", false, true)) << "a disabled slider refuses";
    EXPECT_EQ(s.read().value(), SliderValue::single(100));
    EXPECT_TRUE(s.key("left"));
    // A key has no release to wait for, so one press brings both the Change and the Commit.
    ASSERT_EQ(s.events.size(), 2U);
    EXPECT_EQ(s.events[0].kind, Kind::Change);
    EXPECT_EQ(s.events[1].kind, Kind::Commit);
    EXPECT_EQ(s.events[1].value, SliderValue::single(99));
}

}  // namespace
}  // namespace orsolt::ui
