#include "kelvanor-desk/video/overlay_controls.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

constexpr kui::Duration disclosure = 150ms;

// A 400 x 300 video area with the control bar along its bottom 60 pixels.
struct Overlay {
    OverlayControls state{.area = {0, 0, 400, 300}, .bar = {0, 240, 400, 60}};
    kui::Instant now{std::chrono::hours(1)};
    bool playing = true;
    bool reduced_motion = false;

    OverlayStep move(float x, float y, bool held = false) {
        overlay_move(state, x, y, held);
        return refresh_overlay_activity(state, now, playing, reduced_motion);
    }
    OverlayStep press(float x, float y) {
        overlay_press(state, x, y);
        return refresh_overlay_activity(state, now, playing, reduced_motion);
    }
    OverlayStep tick() { return overlay_tick(state, now, playing, reduced_motion); }
};

TEST(OverlayControls, DuringPlaybackTheBarFadesThreeSecondsAfterTheLastMovement) {
    Overlay o;
    const OverlayStep shown = o.move(100, 100);
    EXPECT_TRUE(shown.changed);
    EXPECT_EQ(o.state.visibility, OverlayVisibility::shown);
    ASSERT_TRUE(shown.again);
    EXPECT_EQ(*shown.again, kui::Duration(3s));
    o.state.auto_hide_running = true;

    o.now += 1s;
    EXPECT_FALSE(o.move(101, 100).again) << "an auto-hide loop already runs";
    o.now += 2s;
    const OverlayStep early = o.tick();
    EXPECT_EQ(o.state.visibility, OverlayVisibility::shown);
    ASSERT_TRUE(early.again);
    EXPECT_EQ(*early.again, kui::Duration(1s));

    o.now += 1s;
    const OverlayStep faded = o.tick();
    EXPECT_TRUE(faded.start_fade);
    EXPECT_FALSE(faded.again);
    EXPECT_EQ(o.state.visibility, OverlayVisibility::hiding);
    EXPECT_FLOAT_EQ(overlay_opacity(o.state, o.now + 75ms, disclosure, false), 0.5F);
    EXPECT_TRUE(finish_overlay_fade(o.state, o.state.generation));
    EXPECT_EQ(o.state.visibility, OverlayVisibility::hidden);
    EXPECT_FLOAT_EQ(overlay_opacity(o.state, o.now, disclosure, false), 0.0F);
}

TEST(OverlayControls, WhatKeepsTheBarShown) {
    {
        SCOPED_TRACE("paused with the pointer resting on the video");
        Overlay o;
        o.playing = false;
        o.move(100, 100);
        o.now += 1h;
        EXPECT_FALSE(o.tick().again);
        EXPECT_EQ(o.state.visibility, OverlayVisibility::shown);
    }
    {
        SCOPED_TRACE("the pointer on the control bar, evaluated every 3 s while playing");
        Overlay o;
        o.move(100, 250);
        o.now += 10s;
        const OverlayStep step = o.tick();
        EXPECT_EQ(o.state.visibility, OverlayVisibility::shown);
        ASSERT_TRUE(step.again);
        EXPECT_EQ(*step.again, kui::Duration(3s));
    }
    {
        SCOPED_TRACE("a control's slider open");
        Overlay o;
        o.move(100, 100);
        o.state.volume_open = true;
        o.now += 10s;
        EXPECT_TRUE(o.tick().again);
        EXPECT_EQ(o.state.visibility, OverlayVisibility::shown);
    }
}

TEST(OverlayControls, LeavingDraggingAndSuppressionHideTheBar) {
    {
        SCOPED_TRACE("the pointer leaves the video");
        Overlay o;
        o.playing = false;
        o.move(100, 100);
        overlay_leave(o.state);
        EXPECT_TRUE(refresh_overlay_activity(o.state, o.now, false, false).start_fade);
        EXPECT_EQ(o.state.visibility, OverlayVisibility::hiding);
    }
    {
        SCOPED_TRACE("a drag across the video from a press outside the controls");
        Overlay o;
        o.move(100, 100);
        o.press(100, 100);
        const OverlayStep step = o.move(150, 100, true);
        EXPECT_TRUE(step.changed);
        EXPECT_FALSE(step.start_fade);
        EXPECT_EQ(o.state.visibility, OverlayVisibility::hidden);
    }
    {
        SCOPED_TRACE("a drag that began on the controls keeps them");
        Overlay o;
        o.move(100, 250);
        o.press(100, 250);
        o.move(150, 100, true);
        EXPECT_EQ(o.state.visibility, OverlayVisibility::shown);
    }
    {
        SCOPED_TRACE("suppressed: activity does not show the bar and an evaluation fades it");
        Overlay o;
        o.move(100, 100);
        o.state.suppressed = true;
        EXPECT_TRUE(o.move(120, 100).start_fade);
        EXPECT_TRUE(finish_overlay_fade(o.state, o.state.generation));
        EXPECT_FALSE(o.move(130, 100).changed);
        EXPECT_EQ(o.state.visibility, OverlayVisibility::hidden);
    }
}

TEST(OverlayControls, ReducedMotionHidesAtOnceAndAStaleFadeLeavesAShownBar) {
    Overlay o;
    o.reduced_motion = true;
    o.move(100, 100);
    EXPECT_FLOAT_EQ(overlay_opacity(o.state, o.now, disclosure, true), 1.0F);
    o.now += 3s;
    const OverlayStep step = o.tick();
    EXPECT_FALSE(step.start_fade);
    EXPECT_EQ(o.state.visibility, OverlayVisibility::hidden);

    Overlay fading;
    fading.move(100, 100);
    fading.now += 3s;
    fading.tick();
    const std::uint64_t begun = fading.state.generation;
    fading.move(110, 100);  // shown again before the fade ended
    EXPECT_FALSE(finish_overlay_fade(fading.state, begun));
    EXPECT_EQ(fading.state.visibility, OverlayVisibility::shown);
    EXPECT_FLOAT_EQ(overlay_opacity(fading.state, fading.now + 150ms, disclosure, false), 1.0F);
}

}  // namespace
}  // namespace kelvanor::desk
