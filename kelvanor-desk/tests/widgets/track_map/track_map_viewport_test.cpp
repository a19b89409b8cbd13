// Scrolling over the track map: wheel lines and control-scrolls zoom about the point under the
// pointer, touchpad pixels pan, and either leaves the automatic fit.

#include "kelvanor-desk/widgets/track_map/track_map_viewport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace kelvanor::desk::widgets {
namespace {

constexpr float line_height_px = 20.0F;

kui::ScrollWheelEvent lines(float dx, float dy, kui::Point at = {50, 50}) {
    return {.position = at, .delta = kui::ScrollDelta::lines({dx, dy}), .modifiers = {}};
}
kui::ScrollWheelEvent pixels(float dx, float dy, bool control = false) {
    kui::Modifiers modifiers;
    modifiers.control = control;
    return {
        .position = {50, 50}, .delta = kui::ScrollDelta::pixels({dx, dy}), .modifiers = modifiers};
}

TrackMapViewport laid_out(kui::Bounds bounds = {{0, 0}, {100, 100}}) {
    TrackMapViewport viewport;
    viewport.bounds = bounds;
    return viewport;
}

TEST(TrackMapViewport, ZoomFactorsFollowTheDominantDelta) {
    struct Case {
        kui::ScrollWheelEvent event;
        float factor;  // 0: nothing changes
    };
    const Case cases[] = {
        {lines(0, 3), 0.76F},           // 60 px of wheel
        {pixels(0, 300, true), 0.01F},  // the floor, not -0.2
        {pixels(0, -50, true), 1.2F},
        {lines(2, 2), 1.0F - 0.004F * 40.0F},   // equal parts: the vertical one
        {lines(-3, 1), 1.0F + 0.004F * 60.0F},  // the larger horizontal one
        {pixels(0, 0.05F, true), 0.0F},
    };
    for (const Case& c : cases) {
        TrackMapViewport viewport = laid_out();
        const bool changed = viewport.handle_scroll(c.event, line_height_px);
        EXPECT_EQ(changed, c.factor != 0.0F);
        EXPECT_NEAR(viewport.a, c.factor == 0.0F ? 1.0F : c.factor, 1e-5F);
        EXPECT_EQ(viewport.fit_to_track, !changed);
    }
}

TEST(TrackMapViewport, TheMapPointUnderThePointerStaysThere) {
    TrackMapViewport viewport = laid_out({{10, 20}, {200, 100}});  // a 100 px square, centred
    viewport.tx = 3.0F;
    viewport.ty = -2.0F;
    // (60 + 10, 20 + 25): x = (60 - 50) / 100, y = 1 - 25 / 100
    const float x = 0.1F;
    const float y = 0.75F;
    const float before_x = viewport.a * x + viewport.tx;
    const float before_y = viewport.d * y + viewport.ty;
    ASSERT_TRUE(viewport.handle_scroll(lines(0, 2, {70, 45}), line_height_px));
    EXPECT_NEAR(viewport.a * x + viewport.tx, before_x, 1e-5F);
    EXPECT_NEAR(viewport.d * y + viewport.ty, before_y, 1e-5F);
}

TEST(TrackMapViewport, EveryCellOfAGridZoomsAboutTheSameRelativePoint) {
    TrackMapViewport upper_left = laid_out({{0, 0}, {200, 200}});
    upper_left.columns = 2;
    upper_left.rows = 2;
    TrackMapViewport lower_right = upper_left;
    ASSERT_TRUE(upper_left.handle_scroll(lines(0, 1, {30, 40}), line_height_px));
    ASSERT_TRUE(lower_right.handle_scroll(lines(0, 1, {130, 140}), line_height_px));
    EXPECT_FLOAT_EQ(upper_left.tx, lower_right.tx);
    EXPECT_FLOAT_EQ(upper_left.ty, lower_right.ty);
}

TEST(TrackMapViewport, PixelScrollsPanAndTinyOnesDoNothing) {
    TrackMapViewport viewport = laid_out();
    EXPECT_FALSE(viewport.handle_scroll(pixels(0.05F, 0.05F), line_height_px));
    EXPECT_TRUE(viewport.fit_to_track);
    ASSERT_TRUE(viewport.handle_scroll(pixels(0.05F, 0.2F), line_height_px));
    EXPECT_FALSE(viewport.fit_to_track);
    viewport = laid_out();
    viewport.a = viewport.d = 2.0F;
    ASSERT_TRUE(viewport.handle_scroll(pixels(10, 20), line_height_px));
    EXPECT_FLOAT_EQ(viewport.tx, -0.2F);  // the content follows the fingers
    EXPECT_FLOAT_EQ(viewport.ty, 0.4F);
    EXPECT_FLOAT_EQ(viewport.a, 2.0F);
}

TEST(TrackMapViewport, ARightButtonDragMovesTheMapWithThePointer) {
    TrackMapViewport viewport = laid_out();
    EXPECT_FALSE(viewport.on_right_drag({60, 50})) << "a move without a drag";
    viewport.start_right_drag({50, 50});
    // 10 px right and 20 px down in a 100 px cell: the map point under the pointer follows it.
    ASSERT_TRUE(viewport.on_right_drag({60, 70}));
    EXPECT_FLOAT_EQ(viewport.tx, -0.1F);
    EXPECT_FLOAT_EQ(viewport.ty, 0.2F);
    EXPECT_FALSE(viewport.fit_to_track);
    // Each move counts from the last one.
    ASSERT_TRUE(viewport.on_right_drag({50, 70}));
    EXPECT_FLOAT_EQ(viewport.tx, 0.0F);
    viewport.on_right_release();
    EXPECT_FALSE(viewport.on_right_drag({0, 0}));
    EXPECT_FLOAT_EQ(viewport.ty, 0.2F);
}

// A touchpad's tiny scrolls are dropped, but a slow drag's moves under a tenth of a pixel each
// must still carry the map the whole way the pointer went.
TEST(TrackMapViewport, ASlowDragAddsUpMovesTooSmallToPanAlone) {
    TrackMapViewport viewport = laid_out();
    viewport.start_right_drag({50, 50});
    kui::Point at{50, 50};
    int panned = 0;
    for (int i = 0; i < 40; ++i) {
        at = {at.x + 0.05F, at.y + 0.05F};
        panned += viewport.on_right_drag(at) ? 1 : 0;
    }
    EXPECT_EQ(panned, 40);
    // 2 px right and 2 px down in a 100 px cell.
    EXPECT_NEAR(viewport.tx, -0.02F, 1e-5F);
    EXPECT_NEAR(viewport.ty, 0.02F, 1e-5F);
}

TEST(TrackMapViewport, AMapWithoutSizeZoomsAboutTheCentreAndDoesNotPan) {
    TrackMapViewport viewport;
    ASSERT_TRUE(viewport.handle_scroll(lines(0, 3, {999, 999}), line_height_px));
    EXPECT_NEAR(viewport.tx, 0.5F - 0.76F * 0.5F, 1e-5F);
    EXPECT_FALSE(viewport.handle_scroll(pixels(30, 30), line_height_px));
}

// However long the wheel or the pinch goes on, the scale stays between the fit's closest view
// and the widest one: the view can always be inverted, and the next zoom the other way works.
TEST(TrackMapViewport, ZoomingStopsAtTheClosestAndTheWidestView) {
    struct Case {
        const char* name;
        std::function<bool(TrackMapViewport&)> zoom;
        std::function<bool(TrackMapViewport&)> back;
    };
    const Case cases[] = {
        {"wheel in",
         [](TrackMapViewport& v) { return v.handle_scroll(lines(0, 20), line_height_px); },
         [](TrackMapViewport& v) { return v.handle_scroll(lines(0, -1), line_height_px); }},
        {"wheel out",
         [](TrackMapViewport& v) { return v.handle_scroll(lines(0, -1000), line_height_px); },
         [](TrackMapViewport& v) { return v.handle_scroll(lines(0, 1), line_height_px); }},
        {"pinch in",
         [](TrackMapViewport& v) {
             return v.magnify(99.0F, {50, 50});
         },
         [](TrackMapViewport& v) {
             return v.magnify(-0.5F, {50, 50});
         }},
        {"pinch out",
         [](TrackMapViewport& v) {
             return v.magnify(-0.99F, {50, 50});
         },
         [](TrackMapViewport& v) {
             return v.magnify(1.0F, {50, 50});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackMapViewport viewport = laid_out();
        int taken = 0;
        for (int i = 0; i < 100; ++i)
            taken += c.zoom(viewport) ? 1 : 0;
        EXPECT_LT(taken, 100) << "the zoom stops somewhere";
        EXPECT_GE(std::abs(viewport.a), least_fit_scale);
        EXPECT_LE(std::abs(viewport.a), 1e9F);
        const MapAffine inverse = viewport.world_to_unit();
        for (const float value :
             {inverse.a, inverse.b, inverse.c, inverse.d, inverse.tx, inverse.ty})
            EXPECT_TRUE(std::isfinite(value));
        EXPECT_TRUE(c.back(viewport)) << "zooming back is still taken";
    }
}

TEST(TrackMapViewport, TheFitAndTheCellTransformShowTheSamePlace) {
    const kui::Bounds cell{{0, 0}, {300, 200}};
    const MapTransform fit{.scale = 2.5, .map_centre = {40, -10}, .screen_centre = cell.center()};
    TrackMapViewport viewport;
    viewport.take_fit(fit, cell);
    const MapTransform back = viewport.cell_transform(cell);
    EXPECT_NEAR(back.scale, fit.scale, 1e-4);
    EXPECT_NEAR(back.map_centre.x, 40.0, 1e-3);
    EXPECT_NEAR(back.map_centre.y, -10.0, 1e-3);
    const kui::Point p = back.to_screen({50, 0});
    EXPECT_NEAR(p.x, fit.to_screen({50, 0}).x, 1e-3);
    EXPECT_NEAR(p.y, fit.to_screen({50, 0}).y, 1e-3);
}

// A track 1000 m east–west and 100 m north–south: with its 5 % margins 1100 m by 110 m.
const std::vector<Vec2> box{{0, 0}, {1000, 0}, {1000, 100}, {0, 100}};
const kui::Bounds wide{{0, 0}, {400, 200}};

kui::Point drawn(const TrackMapViewport& v, Vec2 world) {
    return v.unit_to_screen(v.world_to_unit().apply(world), wide);
}

TEST(TrackMapViewport, RotationsAreKeptInTheHalfOpenCircle) {
    const std::pair<double, float> cases[] = {{540, 180}, {-180, 180}, {190, -170},
                                              {NAN, 0},   {-90, -90},  {720, 0}};
    for (const auto& [given, kept] : cases) {
        auto v = TrackMapViewport::with_points(box);
        v.rotation = 45;
        EXPECT_TRUE(v.set_rotation(given)) << given;
        EXPECT_EQ(v.rotation, kept) << given;
        EXPECT_FALSE(v.set_rotation(given)) << "the same value again changes nothing";
    }
}

TEST(TrackMapViewport, AFitFillsTheLimitingAxisAndCentresTheOther) {
    auto v = TrackMapViewport::with_points(box);
    ASSERT_TRUE(v.fit(wide));
    // ax = 400/200, ay = 200/200: s = max(1100 / 2, 110 / 1) = 550, t = (500, 50) - 275.
    EXPECT_FLOAT_EQ(v.a, 550.0F);
    EXPECT_FLOAT_EQ(v.d, 550.0F);
    EXPECT_FLOAT_EQ(v.tx, 225.0F);
    EXPECT_FLOAT_EQ(v.ty, -225.0F);
    EXPECT_FALSE(v.fit(wide)) << "fitted once until asked again";

    const struct {
        Vec2 world;
        kui::Point screen;
    } cases[] = {
        {{500, 50}, {200, 100}},  // the centre
        {{0, 0}, {100.0F - 225.0F / 550.0F * 200.0F, 200.0F - 225.0F / 550.0F * 200.0F}},
        {{1000, 100}, {100.0F + 775.0F / 550.0F * 200.0F, 200.0F - 325.0F / 550.0F * 200.0F}},
    };
    for (const auto& c : cases) {
        const kui::Point p = drawn(v, c.world);
        EXPECT_NEAR(p.x, c.screen.x, 1e-3) << c.world.x;
        EXPECT_NEAR(p.y, c.screen.y, 1e-3) << c.world.y;
    }
}

TEST(TrackMapViewport, ATurnedMapFitsItsTurnedBoundsAndTurnsClockwise) {
    auto v = TrackMapViewport::with_points(box);
    ASSERT_TRUE(v.set_rotation(90));
    // Turned: 110 m wide and 1100 m high, so the height limits: s = 1100, t = (50, -500) - 550.
    ASSERT_TRUE(v.fit(wide));
    EXPECT_FLOAT_EQ(v.a, 1100.0F);
    EXPECT_FLOAT_EQ(v.tx, -500.0F);
    EXPECT_FLOAT_EQ(v.ty, -1050.0F);
    // East is at the bottom, north to the right.
    const kui::Point east = drawn(v, {1000, 0});
    EXPECT_NEAR(east.x, 100.0F + 500.0F / 1100.0F * 200.0F, 1e-3);
    EXPECT_NEAR(east.y, 200.0F - 50.0F / 1100.0F * 200.0F, 1e-3);
    const kui::Point north = drawn(v, {0, 100});
    EXPECT_GT(north.x, drawn(v, {0, 0}).x);
    // unit_to_world undoes world_to_unit.
    for (const Vec2 p : box) {
        const Vec2 back = v.unit_to_world().apply(v.world_to_unit().apply(p));
        EXPECT_NEAR(back.x, p.x, 1e-3);
        EXPECT_NEAR(back.y, p.y, 1e-3);
    }
}

TEST(TrackMapViewport, DegenerateOutlinesAndPaddingKeepTheFitFinite) {
    // At the origin, where the tiny scale is not lost against the point's own size in floats.
    const std::vector<Vec2> one{{0, 0}};
    auto single = TrackMapViewport::with_points(one);
    ASSERT_TRUE(single.fit(wide));
    EXPECT_FLOAT_EQ(single.a, least_fit_scale);
    const kui::Point at = drawn(single, {0, 0});
    EXPECT_NEAR(at.x, 200, 1e-2);
    EXPECT_NEAR(at.y, 100, 1e-2);

    auto padded = TrackMapViewport::with_points(box);
    padded.padding = 150;  // more than half the cell's height
    ASSERT_TRUE(padded.fit(wide));
    EXPECT_FLOAT_EQ(padded.a, 22000.0F);  // max(1100 / 0.5, 110 / 0.005)

    auto none = TrackMapViewport::with_points({});
    EXPECT_FALSE(none.fit(wide));
    auto sizeless = TrackMapViewport::with_points(box);
    EXPECT_FALSE(sizeless.fit({{0, 0}, {0, 200}}));
    EXPECT_TRUE(sizeless.fit(wide)) << "retried at the next layout";
}

TEST(TrackMapViewport, PinchAndPanCancelAPendingFitAndAMiddleClickAsksAgain) {
    auto v = TrackMapViewport::with_points(box);
    ASSERT_TRUE(v.fit(wide));
    // m = 1 halves the scale about the pointer: the map point under it stays there.
    const kui::Point pointer{150, 60};
    const Vec2 under = v.unit_to_world().apply(v.screen_to_unit(pointer, wide));
    ASSERT_TRUE(v.magnify(1.0F, pointer));
    EXPECT_FLOAT_EQ(v.a, 275.0F);
    const kui::Point still = drawn(v, under);
    EXPECT_NEAR(still.x, pointer.x, 1e-3);
    EXPECT_NEAR(still.y, pointer.y, 1e-3);
    EXPECT_FALSE(v.magnify(0.0F, pointer));
    EXPECT_FALSE(v.magnify(-1.0F, pointer));
    EXPECT_FALSE(v.magnify(NAN, pointer));

    v.set_rotation(30);  // a new rotation asks for a fit; a pan before the layout cancels it
    ASSERT_TRUE(v.handle_scroll(pixels(10, 0), line_height_px));
    EXPECT_FALSE(v.fit(wide));
    v.request_fit();
    EXPECT_TRUE(v.fit(wide));
}

// Worked by hand: a map turned clockwise by 90 degrees draws north to the right and east down;
// 180 turns it upside down. The screen point of every case leads back to its map point.
TEST(TrackMapViewport, ATurnedMapDrawsNorthWhereItsTurnSays) {
    struct Case {
        const char* name;
        double degrees;
        Vec2 map;
        kui::Point screen;
    };
    const kui::Point centre{100, 100};
    const std::vector<Case> cases = {
        {"upright, north", 0.0, {0, 10}, {100, 80}},
        {"turned 90, north", 90.0, {0, 10}, {120, 100}},
        {"turned 90, east", 90.0, {10, 0}, {100, 120}},
        {"turned 180, north", 180.0, {0, 10}, {100, 120}},
        {"turned -90, east", -90.0, {10, 0}, {100, 80}},
    };
    for (const Case& c : cases) {
        const MapTransform transform{
            .scale = 2.0, .map_centre = {0, 0}, .screen_centre = centre, .rotation_deg = c.degrees};
        const kui::Point p = transform.to_screen(c.map);
        EXPECT_NEAR(p.x, c.screen.x, 1e-4) << c.name;
        EXPECT_NEAR(p.y, c.screen.y, 1e-4) << c.name;
        const Vec2 back = transform.to_map(p);
        EXPECT_NEAR(back.x, c.map.x, 1e-4) << c.name;
        EXPECT_NEAR(back.y, c.map.y, 1e-4) << c.name;
    }
}

TEST(TrackMapViewport, ATurnedTrackIsFittedByItsTurnedExtentAndKeepsItsPlaceThroughTheViewport) {
    MapExtent extent;
    extent.add(Vec2{-100, -50});
    extent.add(Vec2{100, 50});  // 200 m east-west, 100 m north-south
    const kui::Bounds panel{{0, 0}, {400, 200}};
    EXPECT_NEAR(fit_map(extent, panel, 0.0F).scale, 2.0, 1e-9);
    // Turned a quarter, the track stands 200 m tall in a panel 200 px high.
    const MapTransform turned = fit_map(extent, panel, 0.0F, 90.0);
    EXPECT_NEAR(turned.scale, 1.0, 1e-9);
    EXPECT_NEAR(turned.to_screen({100, 0}).y, 200.0, 1e-4) << "east is down";

    TrackMapViewport viewport;
    viewport.rotation = 90.0F;
    const MapTransform fit{.scale = 1.0,
                           .map_centre = {40, -10},
                           .screen_centre = panel.center(),
                           .rotation_deg = 90.0};
    viewport.take_fit(fit, panel);
    const MapTransform back = viewport.cell_transform(panel);
    EXPECT_NEAR(back.rotation_deg, 90.0, 1e-9);
    for (const Vec2 p : {Vec2{40, -10}, Vec2{90, 30}}) {
        EXPECT_NEAR(back.to_screen(p).x, fit.to_screen(p).x, 1e-3);
        EXPECT_NEAR(back.to_screen(p).y, fit.to_screen(p).y, 1e-3);
    }
    // Following the car puts it in the middle whatever the turn: a fitted map keeps the scale of
    // the fit of what it draws, a zoomed one its zoom.
    viewport.centre_on({90, 30});
    EXPECT_TRUE(viewport.fit_to_track) << "centring is no pan";
    const MapTransform fitted = viewport.painted(extent, panel, 0.0F);
    EXPECT_NEAR(fitted.scale, turned.scale, 1e-9);
    viewport.fit_to_track = false;
    viewport.centre_on({90, 30});
    for (const MapTransform& shown : {fitted, viewport.painted(extent, panel, 0.0F)}) {
        const kui::Point middle = shown.to_screen({90, 30});
        EXPECT_NEAR(middle.x, panel.center().x, 1e-3);
        EXPECT_NEAR(middle.y, panel.center().y, 1e-3);
    }
    EXPECT_NEAR(viewport.painted(extent, panel, 0.0F).scale, fit.scale, 1e-6);
}

// A cell one of whose sides is not a number takes the other as its square's side, so the
// coordinate along the known side still lands in the cell.
TEST(TrackMapViewport, ACellWithoutANumberForOneSideTakesTheOtherAsItsSquare) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TrackMapViewport v = laid_out();
    const kui::Point tall = v.unit_to_screen({0.25, 0.25}, {{10, 20}, {nan, 200}});
    EXPECT_FLOAT_EQ(tall.y, 20.0F + 0.75F * 200.0F);
    const kui::Point wide = v.unit_to_screen({0.25, 0.25}, {{10, 20}, {200, nan}});
    EXPECT_FLOAT_EQ(wide.x, 10.0F + 0.25F * 200.0F);
    const Vec2 back = v.screen_to_unit({60, 170}, {{10, 20}, {nan, 200}});
    EXPECT_NEAR(back.y, 0.25, 1e-6);
    EXPECT_FLOAT_EQ(v.world_to_screen({{10, 20}, {nan, 200}}).d, -200.0F * v.world_to_unit().d);
}

}  // namespace
}  // namespace kelvanor::desk::widgets
