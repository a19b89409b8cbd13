// A GPS sensor mounted away from the car's centre: the map moves each logged position back by the
// mounting offset turned with the car's heading, and the lap's whole path with it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelvanor-desk/widgets/track_map/gps_sensor_correction.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_geometry.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_path_cache.hpp"
#include "support/lap_fixture.hpp"

namespace kelvanor::desk::widgets {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(GpsSensorCorrection, TheCarsCentreLiesBehindAndBesideTheSensorAsTheCarHeads) {
    struct Case {
        const char* name;
        std::optional<double> heading;
        GpsSensorOffset sensor;
        Vec2 centre;  // of a sensor logged at (10, 20)
    };
    const Case cases[] = {
        // A sensor 1 m right of the centre and 2 m ahead of it.
        {"heading north: right is east", 0.0, {1.0, 2.0}, {9.0, 18.0}},
        {"heading east: right is south", 90.0, {1.0, 2.0}, {8.0, 21.0}},
        {"heading south", 180.0, {1.0, 2.0}, {11.0, 22.0}},
        {"heading west", 270.0, {1.0, 2.0}, {12.0, 19.0}},
        {"heading north-east, only ahead",
         45.0,
         {0.0, 2.0},
         {10.0 - std::sqrt(2.0), 20.0 - std::sqrt(2.0)}},
        {"no heading: the offset along the map's axes", std::nullopt, {1.0, 2.0}, {9.0, 18.0}},
        {"a heading that is no number counts as none", nan, {1.0, -2.0}, {9.0, 22.0}},
        {"an endless heading counts as none", inf, {-1.0, 0.0}, {11.0, 20.0}},
        {"no offset moves nothing", 90.0, {0.0, 0.0}, {10.0, 20.0}},
        {"an offset that is no number moves nothing", 90.0, {nan, 2.0}, {10.0, 20.0}},
        {"nor does an endless one", std::nullopt, {1.0, -inf}, {10.0, 20.0}},
    };
    for (const Case& c : cases) {
        const Vec2 centre = sensor_corrected({10.0, 20.0}, c.heading, c.sensor);
        EXPECT_NEAR(centre.x, c.centre.x, 1e-9) << c.name;
        EXPECT_NEAR(centre.y, c.centre.y, 1e-9) << c.name;
    }
}

const telemetry::LocalFrame plane = telemetry::LocalFrame::around({45.0, 7.0});

// The straight lap drives east: a sensor 1 m right and 2 m ahead puts every centre 2 m west and
// 1 m north of its logged point, the car at any lap position too.
TEST(GpsSensorCorrection, ALapsPathAndCarMoveByTheOffsetTurnedWithItsHeading) {
    const telemetry::LapPtr lap = testing::straight_lap(20);
    const GpsSensorOffset sensor{1.0, 2.0};
    const LapPath logged = lap_path(*lap, plane);
    const LapPath corrected = lap_path(*lap, plane, sensor);
    ASSERT_EQ(corrected.points.size(), logged.points.size());
    ASSERT_EQ(corrected.positions, logged.positions);
    for (std::size_t i = 0; i < logged.points.size(); ++i) {
        ASSERT_TRUE(logged.points[i] && corrected.points[i]) << i;
        EXPECT_NEAR(corrected.points[i]->x - logged.points[i]->x, -2.0, 1e-9) << i;
        EXPECT_NEAR(corrected.points[i]->y - logged.points[i]->y, 1.0, 1e-9) << i;
    }
    const auto car = lap_point_at(*lap, 7.5, plane, sensor);
    const auto logged_car = lap_point_at(*lap, 7.5, plane);
    ASSERT_TRUE(car && logged_car);
    EXPECT_NEAR(car->x - logged_car->x, -2.0, 1e-9);
    EXPECT_NEAR(car->y - logged_car->y, 1.0, 1e-9);

    // A lap that grows keeps its corrected points and corrects the new ones alike.
    auto start = std::make_shared<telemetry::Lap>(*lap);
    start->end = 9.0;
    const auto grown = grown_lap_path(lap_path(*start, plane, sensor), *lap, plane, sensor);
    ASSERT_TRUE(grown);
    for (std::size_t i = 0; i < corrected.points.size(); ++i) {
        EXPECT_EQ(grown->points[i]->x, corrected.points[i]->x) << i;
        EXPECT_EQ(grown->points[i]->y, corrected.points[i]->y) << i;
    }
}

// The program's shared paths are kept per offset: a changed offset places the lap again, and
// going back to one already placed (or to an offset that moves nothing) finds its path.
TEST(GpsSensorCorrection, TheSharedPathsAreKeptPerOffset) {
    const telemetry::LapPtr lap = testing::straight_lap(20);
    TrackMapPathCache cache;
    const auto plain = cache.path(1, 1, plane, *lap).path;
    const auto moved = cache.path(1, 1, plane, *lap, {0.0, 3.0}).path;
    EXPECT_NE(plain, moved);
    EXPECT_NEAR(moved->points[4]->x - plain->points[4]->x, -3.0, 1e-9);
    EXPECT_EQ(cache.path(1, 1, plane, *lap, {0.0, 3.0}).path, moved);
    EXPECT_EQ(cache.path(1, 1, plane, *lap, {nan, 3.0}).path, plain);
    // The extent follows the moved points.
    EXPECT_NEAR(cache.path(1, 1, plane, *lap, {0.0, 3.0}).extent.min.x,
                cache.path(1, 1, plane, *lap).extent.min.x - 3.0, 1e-9);
}

}  // namespace
}  // namespace kelvanor::desk::widgets
