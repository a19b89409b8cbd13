#include "scroll_fixture.hpp"
#include "support/kit_screen.hpp"

#include <filesystem>

namespace orsolt::ui::testing {
namespace {

TEST(ScrollbarGeometry, ThumbLengthPositionAndOverflowFollowTheContent) {
    struct Case {
        const char* name;
        ScrollbarAxis field;
        SingleAxis axis;
        kui::Size box;
        kui::Size content;
        float offset;
        bool shown;
        float length;
        float start;
        float end_margin;
    };
    const Case cases[] = {
        {"proportional thumb",
         ScrollbarAxis::Vertical,
         SingleAxis::vertical,
         {100, 200},
         {100, 400},
         0,
         true,
         100,
         0,
         0},
        {"long content gets the minimum thumb",
         ScrollbarAxis::Vertical,
         SingleAxis::vertical,
         {100, 100},
         {100, 10000},
         0,
         true,
         48,
         0,
         0},
        {"a short track gets half its length",
         ScrollbarAxis::Vertical,
         SingleAxis::vertical,
         {100, 40},
         {100, 1000},
         0,
         true,
         20,
         0,
         0},
        {"scrolled to the end puts the thumb at the track end",
         ScrollbarAxis::Vertical,
         SingleAxis::vertical,
         {100, 200},
         {100, 400},
         -200,
         true,
         100,
         100,
         0},
        {"offsets beyond the end are clamped",
         ScrollbarAxis::Vertical,
         SingleAxis::vertical,
         {100, 200},
         {100, 400},
         -900,
         true,
         100,
         100,
         0},
        {"less than 0.005 px of overflow shows nothing",
         ScrollbarAxis::Vertical,
         SingleAxis::vertical,
         {100, 200},
         {100, 200.004f},
         0,
         false,
         0,
         0,
         0},
        {"a horizontal bar of both axes leaves the corner free",
         ScrollbarAxis::Both,
         SingleAxis::horizontal,
         {200, 100},
         {400, 100},
         0,
         true,
         92,
         0,
         16},
    };
    for (const Case& c : cases) {
        kui::Point offset =
            c.axis == SingleAxis::vertical ? kui::Point{0, c.offset} : kui::Point{c.offset, 0};
        auto g = scrollbar_axis_geometry(c.axis, c.field, {{0, 0}, c.box}, c.content, offset, 14);
        ASSERT_EQ(g.has_value(), c.shown) << c.name;
        if (!g)
            continue;
        EXPECT_FLOAT_EQ(g->thumb_length, c.length) << c.name;
        EXPECT_FLOAT_EQ(g->thumb_start, c.start) << c.name;
        EXPECT_FLOAT_EQ(g->end_margin, c.end_margin) << c.name;
    }
    // A thumb shorter than 16 px ends a quarter of its length short of each end.
    auto tiny = scrollbar_axis_geometry(SingleAxis::vertical, ScrollbarAxis::Vertical,
                                        {{0, 0}, {10, 20}}, {10, 1000}, {}, 14);
    ASSERT_TRUE(tiny);
    EXPECT_FLOAT_EQ(tiny->end_gap, 2.5f);
    EXPECT_FLOAT_EQ(tiny->thumb_hit.size.height, 5.f);
}

TEST(ScrollbarFade, OpacityHoldsForTwoSecondsThenFallsToZeroAtThree) {
    EXPECT_FLOAT_EQ(scrollbar_fade_opacity(0), 1);
    EXPECT_FLOAT_EQ(scrollbar_fade_opacity(1.99f), 1);
    EXPECT_NEAR(scrollbar_fade_opacity(2.5f), 1 - std::pow(0.5f, 10.f), 1e-6);
    EXPECT_NEAR(scrollbar_fade_opacity(2.9f), 1 - std::pow(0.9f, 10.f), 1e-5);
    EXPECT_FLOAT_EQ(scrollbar_fade_opacity(3.0f), 0);
}

TEST(ScrollbarFade, TheThumbShowsWhileScrollingAndFadesOnTheClock) {
    ScrollWindow w;
    EXPECT_NEAR(w.thumb_strength(20), 0, 0.05) << "hidden until something scrolls";
    // Scroll by half: the thumb sits in the middle of the track (from 80 to 120 px).
    w.scroll().set_offset({0, -400});
    w.window().refresh();
    w.draw();
    w.draw();
    ASSERT_TRUE(testing::save_screenshot(w.window(), w.app, "scrollbar_scrolled.png"));
    EXPECT_NEAR(w.thumb_strength(100), 1, 0.05);
    EXPECT_NEAR(w.thumb_strength(20), 0, 0.05);
    w.wait(1.9);
    EXPECT_NEAR(w.thumb_strength(100), 1, 0.05);
    // The fade timer fires at 2 s and asks for the frames of the fade.
    w.wait(0.6);
    EXPECT_NEAR(w.thumb_strength(100), 1 - std::pow(0.5f, 10.f), 0.05);
    w.wait(0.45);
    EXPECT_NEAR(w.thumb_strength(100), 1 - std::pow(0.95f, 10.f), 0.05);
    w.wait(0.1);
    EXPECT_NEAR(w.thumb_strength(100), 0, 0.05);
}

TEST(ScrollbarInput, DraggingTheThumbScrollsInProportion) {
    ScrollWindow w(ScrollbarShow::Always);
    // Thumb 48 px over a 200 px track of 1000 px content: it grabs at y 20.
    w.move({192, 20});
    w.press({192, 20});
    w.wait(0.02);
    w.move({192, 96});  // 76 of the 152 px travel: halfway
    EXPECT_FLOAT_EQ(w.scroll().offset().y, -400);
    // Moves within 8 ms of the last applied one, or moving the offset by under 1 px, are dropped.
    w.move({192, 120});
    EXPECT_FLOAT_EQ(w.scroll().offset().y, -400);
    w.wait(0.02);
    w.move({192, 96.1f});  // half a pixel of offset
    EXPECT_FLOAT_EQ(w.scroll().offset().y, -400);
    // Releasing anywhere ends the drag; later moves do not scroll.
    w.release({10, 250});
    w.wait(0.02);
    w.move({192, 180});
    EXPECT_FLOAT_EQ(w.scroll().offset().y, -400);
}

TEST(ScrollbarInput, ClickingTheTrackPutsTheThumbCentreUnderThePointer) {
    struct Case {
        float y;
        float offset;
    };
    // Track 200 px, thumb 48 px: the centre can travel from 24 to 176.
    const Case cases[] = {{2, 0}, {100, -400}, {199, -800}, {62, -200}};
    for (const Case& c : cases) {
        ScrollWindow w(ScrollbarShow::Always);
        w.scroll().set_offset({0, -800});
        w.window().refresh();
        w.draw();
        if (c.y > 150) {
            w.scroll().set_offset({0, 0});
            w.window().refresh();
            w.draw();
        }
        w.press({192, c.y});
        w.release({192, c.y});
        EXPECT_FLOAT_EQ(w.scroll().offset().y, c.offset) << "click at " << c.y;
    }
}

TEST(ScrollbarInput, OnHoverAHiddenBarShowsWideUnderThePointerAndCanBeGrabbed) {
    ScrollWindow w(ScrollbarShow::OnHover);
    EXPECT_NEAR(w.thumb_strength(20), 0, 0.05);
    w.move({195, 100});  // over the bar, below the thumb
    w.draw();
    // Hover thickness: 8 px from 4 px inside the edge, so it reaches x 188.
    kui::FrameImage frame = w.window().capture_frame(w.app);
    kui::Rgba border = kui::to_rgba(design::design_color("border"));
    EXPECT_NEAR(frame.pixel(189, 20).r, border.r, 0.03);
    w.move({192, 20});
    w.press({192, 20});
    w.wait(0.02);
    w.move({192, 96});
    EXPECT_FLOAT_EQ(w.scroll().offset().y, -400);
    w.release({192, 96});
}

TEST(ScrollbarInput, HoverKeepsAVisibleBarFromFading) {
    ScrollWindow w;
    w.scroll().set_offset({0, -400});
    w.window().refresh();
    w.draw();
    w.move({195, 10});  // over the bar, not the thumb
    w.wait(1.5);
    w.move({196, 12});
    w.wait(1.5);
    w.draw();
    EXPECT_GT(w.thumb_strength(100), 0.9f) << "3 s after scrolling, but hovered";
    w.move({50, 50});
    w.wait(3.1);
    w.draw();
    EXPECT_NEAR(w.thumb_strength(100), 0, 0.05);
}

}  // namespace
}  // namespace orsolt::ui::testing
