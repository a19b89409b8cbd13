#include "kelvanor-desk/widgets/track_map/car_marker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace kelvanor::desk::widgets {
namespace {

constexpr double pi = std::numbers::pi;
constexpr float rem = 14.0F;  // the tip 8 px ahead, the base 4 px behind, 4 px to either side

// One pixel per metre, the map's origin at (100, 100).
MapTransform unit_map(double scale = 1.0) {
    return {.scale = scale, .map_centre = {0.0, 0.0}, .screen_centre = {100.0F, 100.0F}};
}

const kui::Bounds clip{{0.0F, 0.0F}, {200.0F, 200.0F}};

TEST(CarMarker, TheArrowheadPointsAlongTheHeadingOnScreenAndShiftsToItsRight) {
    struct Case {
        const char* name;
        Vec2 position;
        double angle;
        float offset_px;
        double scale;
        CarTriangle expected;
    };
    const std::vector<Case> cases = {
        {"heading east", {0, 0}, 0.0, 0.0F, 1.0, {{{96, 104}, {108, 100}, {96, 96}}}},
        // North is up on screen: the tip is above the centre.
        {"heading north", {0, 0}, pi / 2, 0.0F, 1.0, {{{104, 104}, {100, 92}, {96, 104}}}},
        // To the right of a car going east is down on screen.
        {"heading east, shifted 10 px",
         {0, 0},
         0.0,
         10.0F,
         1.0,
         {{{96, 114}, {108, 110}, {96, 106}}}},
        {"heading west, 20 m north", {0, 20}, pi, 0.0F, 1.0, {{{104, 76}, {92, 80}, {104, 84}}}},
        // A metre along the heading is under a thousandth of a pixel: the marker points right.
        {"zoomed far out", {0, 0}, pi / 2, 0.0F, 1e-4, {{{96, 104}, {108, 100}, {96, 96}}}},
    };
    for (const Case& c : cases) {
        const auto triangle =
            car_marker_triangle(c.position, c.angle, unit_map(c.scale), c.offset_px, clip, rem);
        ASSERT_TRUE(triangle.has_value()) << c.name;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR((*triangle)[i].x, c.expected[i].x, 1e-3) << c.name << " corner " << i;
            EXPECT_NEAR((*triangle)[i].y, c.expected[i].y, 1e-3) << c.name << " corner " << i;
        }
    }
}

TEST(CarMarker, AMarkerWhoseCentreLeavesTheClipIsNotDrawn) {
    struct Case {
        const char* name;
        Vec2 position;
        float offset_px;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {"inside", {0, 0}, 0.0F, true},
        {"on the left edge, which belongs to the clip", {-100, 0}, 0.0F, true},
        {"on the right edge, which does not", {100, 0}, 0.0F, false},
        {"pushed below the clip by its shift", {0, -95}, 10.0F, false},
        {"far outside", {1000, 1000}, 0.0F, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            car_marker_triangle(c.position, 0.0, unit_map(), c.offset_px, clip, rem).has_value(),
            c.drawn)
            << c.name;
}

// A car near the clip's edge is drawn where the map puts it, its centre on the car, however much
// of it crosses the edge: the clip cuts it there.
TEST(CarMarker, AMarkerAtTheClipsEdgeStaysOnItsCarForTheClipToCut) {
    struct Case {
        const char* name;
        Vec2 position;
        double angle;
        kui::Point centre;  // where the car is on screen
    };
    const std::vector<Case> cases = {
        {"heading south at the foot", {0, -98}, -pi / 2, {100, 198}},
        {"heading east at the right", {99, 0}, 0.0, {199, 100}},
        {"heading west at the left", {-100, 0}, pi, {0, 100}},
        {"heading north at the top", {0, 99}, pi / 2, {100, 1}},
        {"in a corner", {-99, -99}, -3 * pi / 4, {1, 199}},
    };
    for (const Case& c : cases) {
        const auto triangle = car_marker_triangle(c.position, c.angle, unit_map(), 0.0F, clip, rem);
        ASSERT_TRUE(triangle.has_value()) << c.name;
        // The arrowhead's centre (its tip twice as far ahead as its base lies behind) is the
        // corners' mean.
        const auto& [side, tip, other] = *triangle;
        EXPECT_NEAR((side.x + tip.x + other.x) / 3.0F, c.centre.x, 1e-3F) << c.name;
        EXPECT_NEAR((side.y + tip.y + other.y) / 3.0F, c.centre.y, 1e-3F) << c.name;
        EXPECT_FALSE(clip.contains(tip)) << c.name << ": the tip lies beyond the edge";
    }
}

TEST(CarMarker, HeadingsTurnFromCompassDegreesToAnglesFromEast) {
    const std::vector<std::pair<std::optional<double>, double>> cases = {
        {0.0, pi / 2},
        {90.0, 0.0},
        {180.0, -pi / 2},
        {std::nullopt, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
        {std::numeric_limits<double>::infinity(), 0.0},
    };
    for (const auto& [heading, angle] : cases)
        EXPECT_NEAR(marker_angle(heading), angle, 1e-12) << heading.value_or(-1.0);
}

}  // namespace
}  // namespace kelvanor::desk::widgets
