#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "telemetry-lib/track/track.hpp"

namespace kelvanor::telemetry {
namespace {

// Degrees of latitude for a northward offset in metres (at the origin).
double north_deg(double metres) {
    return metres / metres_per_degree;
}

// A straight outline along the meridian from the finish point, one point every
// 10 m.
Track straight_track(int points, std::vector<Sector> sectors) {
    std::vector<Point> outline;
    for (int i = 0; i < points; ++i) {
        outline.push_back({north_deg(10.0 * i), 0.0});
    }
    return Track(0.0, 0.0, outline, std::move(sectors), "straight");
}

Sector sector_at(double lat, double lon) {
    return Sector{std::nullopt, {lat, lon}};
}

TEST(TrackGeometry, TwoPointsGiveOneSegmentWithSharedTangent) {
    const Track track = straight_track(2, {sector_at(0, 0)});
    ASSERT_TRUE(track.geometry().has_value());
    const TrackGeometry& g = *track.geometry();
    ASSERT_EQ(g.point_count(), 2u);
    EXPECT_NEAR(g.cumulative[1], 10.0, 1e-9);
    for (const LocalPoint& t : g.tangent) {
        EXPECT_NEAR(t.east, 0.0, 1e-12);
        EXPECT_NEAR(t.north, 1.0, 1e-12);
    }
    EXPECT_NEAR(g.normal[0].east, -1.0, 1e-12);
    EXPECT_NEAR(g.heading[0], M_PI / 2, 1e-12);
    EXPECT_TRUE(track.bounds_valid());
    EXPECT_NEAR(track.bounds()[3], 10.0f, 1e-4);
    EXPECT_NEAR(track.lon_scale(), metres_per_degree, 1e-6);
}

TEST(TrackGeometry, CoincidentPointsGiveZeroSegmentPointingEast) {
    Track track(0.0, 0.0, {{0, 0}, {0, 0}, {north_deg(5), 0}}, {sector_at(0, 0)}, "dup");
    const TrackGeometry& g = *track.geometry();
    EXPECT_EQ(g.cumulative[1], 0.0);
    EXPECT_EQ(g.tangent[0], (LocalPoint{1.0, 0.0}));
    EXPECT_NEAR(g.cumulative[2], 5.0, 1e-9);
}

TEST(TrackGeometry, FewerThanTwoPointsHaveNoGeometry) {
    Track track(0.0, 0.0, {{0, 0}}, {sector_at(0, 0)}, "one");
    EXPECT_FALSE(track.geometry().has_value());
    EXPECT_FALSE(track.sector_distances().has_value());
    EXPECT_FALSE(track.start_tracking({0, 0}).has_value());
    EXPECT_FALSE(track.nearest_track_distance({0, 0}).has_value());
    TrackPositionState state;
    EXPECT_FALSE(track.advance_position(state, {0, 0}, 1.0));
}

TEST(TrackGeometry, SectorDistancesFollowSectorOrderAndEndWithLength) {
    const Track track = straight_track(
        11, {sector_at(0, 0), sector_at(north_deg(30), 0), sector_at(north_deg(70), 0)});
    const auto d = track.sector_distances();
    ASSERT_TRUE(d.has_value());
    ASSERT_EQ(d->size(), 4u);
    EXPECT_EQ((*d)[0], 0.0);
    EXPECT_NEAR((*d)[1], 30.0, 1e-6);
    EXPECT_NEAR((*d)[2], 70.0, 1e-6);
    EXPECT_NEAR((*d)[3], 100.0, 1e-6);
}

TEST(TrackGeometry, SectorBehindPreviousIsPlacedAtOrBeyondIt) {
    // The third sector lies before the second along the outline: it is matched
    // to the nearest outline point at or beyond the second's start.
    const Track track = straight_track(
        11, {sector_at(0, 0), sector_at(north_deg(60), 0), sector_at(north_deg(20), 0)});
    const auto d = track.sector_distances();
    ASSERT_TRUE(d.has_value());
    EXPECT_NEAR((*d)[1], 60.0, 1e-6);
    EXPECT_NEAR((*d)[2], 60.0, 1e-6);
}

TEST(TrackGeometry, FigureOfEightCrossingUsesPassAfterPreviousSector) {
    // Outline: north 100 m, east 50 m, south-west diagonal through the centre
    // crossing the first leg at 50 m north, then back to the start.
    const double e = north_deg(50);  // at latitude 0, metres per degree are equal
    const std::vector<Point> outline = {
        {0, 0}, {north_deg(100), 0}, {north_deg(100), e}, {north_deg(50), 0}, {0, -e}, {0, 0}};
    // Second sector at the crossing: matched on the first leg (50 m); a third
    // sector at the same point must use the later pass on the diagonal.
    Track track(0, 0, outline,
                {sector_at(0, 0), sector_at(north_deg(50), 0), sector_at(north_deg(50), 0),
                 sector_at(north_deg(50), 0)},
                "eight");
    const auto d = track.sector_distances();
    ASSERT_TRUE(d.has_value());
    EXPECT_NEAR((*d)[1], 50.0, 1e-6);
    EXPECT_NEAR((*d)[2], 50.0, 1e-6);  // the same pass qualifies again (w <= d)
    const double diagonal = std::hypot(50.0, 50.0);
    const Track later(0, 0, outline,
                      {sector_at(0, 0), sector_at(north_deg(90), 0), sector_at(north_deg(50), 0)},
                      "eight");
    const auto d2 = later.sector_distances();
    ASSERT_TRUE(d2.has_value());
    EXPECT_NEAR((*d2)[2], 100.0 + 50.0 + diagonal, 1e-6);
}

TEST(TrackGeometry, UnplaceableSectorLeavesAllDistancesAbsent) {
    // On a single segment the closest point of a start lying behind the previous
    // sector's start is behind it too: no segment qualifies.
    const Track track(0, 0, {{0, 0}, {north_deg(10), 0}},
                      {sector_at(0, 0), sector_at(north_deg(10), 0), sector_at(north_deg(5), 0)},
                      "x");
    EXPECT_FALSE(track.sector_distances().has_value());
    // The same start exactly at the previous one still qualifies (w <= d + 1e-6).
    const Track same(0, 0, {{0, 0}, {north_deg(10), 0}},
                     {sector_at(0, 0), sector_at(north_deg(10), 0), sector_at(north_deg(10), 0)},
                     "x");
    ASSERT_TRUE(same.sector_distances().has_value());
    EXPECT_NEAR((*same.sector_distances())[2], 10.0, 1e-6);
}

TEST(TrackGeometry, ValidationChecksLimitsBeforeCoordinates) {
    std::vector<Point> outline(4096, Point{0, 0});
    std::vector<Sector> sectors(64, sector_at(0, 0));
    Track ok(0, 0, outline, sectors, std::string(1024, 'n'));
    EXPECT_TRUE(ok.validate_for_analysis().has_value());

    const auto limits = std::string(track_limits_message);
    struct Case {
        std::size_t points;
        std::size_t sectors;
        std::size_t name;
        std::size_t sector_name;
    };
    for (const Case c : {Case{4097, 1, 1, 0}, Case{1, 1, 1, 0}, Case{2, 65, 1, 0},
                         Case{2, 1, 1025, 0}, Case{2, 1, 1, 1025}}) {
        std::vector<Sector> s(c.sectors, sector_at(0, 0));
        if (c.sector_name) {
            s[0].name = std::string(c.sector_name, 'x');
        }
        // Bad coordinates too: the limits message wins.
        Track track(95, 0, std::vector<Point>(c.points, Point{0, 0}), s, std::string(c.name, 'x'));
        EXPECT_EQ(track.validate_for_analysis().error(), limits);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Point bad : {Point{90.000001, 0}, Point{0, 180.5}, Point{nan, 0}}) {
        Track track(0, 0, {{0, 0}, bad}, {sector_at(0, 0)}, "x");
        EXPECT_EQ(track.validate_for_analysis().error(), invalid_coordinates_message);
    }
    Track edge(90, 180, {{0, 0}, {-90, -180}}, {sector_at(0, 0)}, "x");
    EXPECT_TRUE(edge.validate_for_analysis().has_value());
}

TEST(TrackGeometry, LocatesNearestPointOnOutline) {
    const Track track = straight_track(11, {sector_at(0, 0)});
    const auto nearest = track.nearest_track_distance({north_deg(42), north_deg(3)});
    ASSERT_TRUE(nearest.has_value());
    EXPECT_NEAR(nearest->track_distance, 42.0, 1e-6);
    EXPECT_NEAR(nearest->distance, 3.0, 1e-6);
    const auto start = track.start_tracking({north_deg(42), 0});
    ASSERT_TRUE(start.has_value());
    EXPECT_NEAR(start->state.fraction, 4.2, 1e-9);
    EXPECT_EQ(start->state.reference, 0.0);
    EXPECT_NEAR(start->position.north, 42.0, 1e-9);
}

TEST(TrackGeometry, TrackerSearchesAheadAndNeverMovesBack) {
    const Track track = straight_track(101, {sector_at(0, 0)});  // 1000 m
    auto start = track.start_tracking({north_deg(100), 0});
    ASSERT_TRUE(start.has_value());
    TrackPositionState state = start->state;

    // No progress: window of 30 m; a position 25 m ahead is found.
    ASSERT_TRUE(track.advance_position(state, {0, 125}, 0.0));
    EXPECT_NEAR(state.distance, 125.0, 1e-6);
    EXPECT_EQ(state.reference, 0.0);

    // A position behind the current one leaves it in place; only the reference moves.
    ASSERT_TRUE(track.advance_position(state, {0, 110}, 40.0));
    EXPECT_NEAR(state.distance, 125.0, 1e-6);
    EXPECT_NEAR(state.reference, 40.0 - 15.0, 1e-9);  // slack capped at 15 m

    // Far beyond the window (2 x progress = 30 m): not matched.
    TrackPositionState far = state;
    ASSERT_TRUE(track.advance_position(far, {0, 400}, 40.0));
    EXPECT_LE(far.distance, 125.0 + 30.0 + 10.0);
}

TEST(TrackGeometry, HaversineOfOneDegreeOnEquator) {
    EXPECT_NEAR(haversine_distance({0, 0}, {0, 1}), 111194.93, 0.01);
    EXPECT_EQ(haversine_distance({10, 10}, {10, 10}), 0.0);
}

// Lap detection, track files and the LMU headings were measured with this
// formula before the library had one distance function: the result must stay
// the same double, in either direction between the points.
TEST(TrackGeometry, HaversineKeepsItsFormulaToTheLastBit) {
    const auto reference = [](Point a, Point b) {
        const double phi_a = a.lat * 0.017453292519943295;
        const double phi_b = b.lat * 0.017453292519943295;
        const double s_phi = std::sin((phi_b - phi_a) / 2.0);
        const double s_lambda = std::sin((b.lon - a.lon) * 0.017453292519943295 / 2.0);
        const double h = s_phi * s_phi + std::cos(phi_a) * std::cos(phi_b) * s_lambda * s_lambda;
        return 2.0 * std::atan2(std::sqrt(h), std::sqrt(1.0 - h)) * 6371000.0;
    };
    const std::pair<Point, Point> pairs[] = {
        {{47.219, 14.7647}, {47.21901, 14.76472}},
        {{43.797906, -87.989637}, {43.797911, -87.989612}},
        {{-33.86, 151.21}, {51.5, -0.12}},
        {{0.0, 179.9999}, {0.0, -179.9999}},
        {{89.9, 0.0}, {-89.9, 180.0}},
    };
    for (const auto& [a, b] : pairs) {
        EXPECT_EQ(haversine_distance(a, b), reference(a, b));
        EXPECT_EQ(haversine_distance(b, a), haversine_distance(a, b));
    }
}

TEST(TrackGeometry, InterpolatesAtFractions) {
    const std::vector<double> v = {0.0, 10.0, 30.0};
    EXPECT_EQ(interpolate_at_fraction(v, 2.0), 30.0);
    EXPECT_EQ(interpolate_at_fraction(v, 1.5), 20.0);
    EXPECT_EQ(interpolate_at_fraction(v, -0.0), 0.0);
}

TEST(TrackGeometry, CoordinatesThatAreNotFiniteNeverStopTheProgram) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Track track(0, 0, {{0, 0}, {nan, 1}, {inf, 0}, {1, 1}},
                {sector_at(0, 0), sector_at(nan, 0), sector_at(1, inf)}, "bad");
    EXPECT_TRUE(track.geometry().has_value());
    (void)track.nearest_track_distance({nan, nan});
    auto start = track.start_tracking({0.5, 0.5});
    ASSERT_TRUE(start.has_value());
    TrackPositionState state = start->state;
    EXPECT_TRUE(track.advance_position(state, {nan, nan}, nan));
    state.fraction = nan;
    EXPECT_TRUE(track.advance_position(state, {0, 0}, 1.0));
    EXPECT_EQ(track.validate_for_analysis().error(), invalid_coordinates_message);
}

TEST(TrackGeometryDeathTest, EmptySectorListStops) {
    EXPECT_DEATH(Track(0, 0, {}, {}, "x"), "sectors.is_empty");
}

}  // namespace
}  // namespace kelvanor::telemetry
