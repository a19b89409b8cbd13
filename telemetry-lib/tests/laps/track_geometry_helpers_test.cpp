/*
 * Exercises the track geometry helpers on small synthetic inputs whose results can be worked out
 * by hand: distances along an outline, windowed means, runs below a threshold, automatic sectors,
 * rotation and lateral offsets. The distance-based helpers take values and distances as parallel
 * lists, paired by index, with distances in metres and gaps as nullopt. The sector test feeds the
 * output of outline_distances into its own zone builder, so it also leans on that helper. The last
 * test instead drives a simulated circuit, detects its laps and compares two of them.
 */
#include "telemetry-lib/laps/track_geometry_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"

namespace kelvanor::telemetry {
namespace {

using Values = std::vector<std::optional<double>>;

TEST(TrackGeometryHelpers, OutlineDistancesAreGreatCircle) {
    // Distances accumulate from the first point: 0.001 degrees is about 111.19 m on the sphere, so
    // the third point reads twice that.
    const auto d = outline_distances({{0.0, 0.0}, {0.001, 0.0}, {0.002, 0.0}});
    ASSERT_EQ(d.size(), 3u);
    EXPECT_NEAR(d[1], 111.19492664455873, 1e-9);
    EXPECT_NEAR(d[2], 2 * 111.19492664455873, 1e-9);
    EXPECT_TRUE(outline_distances({}).empty());
}

TEST(TrackGeometryHelpers, WindowMeanSmoothsOnlyUsableInput) {
    const Values values{1.0, std::nullopt, 3.0, 5.0};
    const std::vector<double> distances{0, 5, 10, 30};
    // The window reaches 10 m to both sides, ends included: at 0 m it holds 1, the gap and 3,
    // giving 2. The gap is skipped in the mean but still receives one, while the point at 30 m has
    // no neighbour in reach and keeps 5.
    const auto mean = distance_window_mean(values, distances, 10.0);
    EXPECT_EQ(mean, (Values{2.0, 2.0, 2.0, 5.0}));
    // Unusable input comes back unchanged, with its gap still unfilled.
    EXPECT_EQ(distance_window_mean(values, {0, 5, 4, 30}, 10.0), values);  // decreasing
    EXPECT_EQ(distance_window_mean(values, distances, 0.0), values);
    EXPECT_EQ(distance_window_mean(values, {0, 5}, 10.0), values);  // lengths differ
}

TEST(TrackGeometryHelpers, RunsBelowAThresholdNeedTheirMinimumLength) {
    // One value per metre: far below the threshold over a stretch of points.
    auto stretch = [](std::size_t first, std::size_t last) {
        Values values(200, 0.0);
        for (std::size_t k = first; k <= last; ++k) {
            values[k] = -10.0;
        }
        return values;
    };
    std::vector<double> distances(200);
    for (std::size_t k = 0; k < 200; ++k) {
        distances[k] = static_cast<double>(k);
    }
    // Smoothing widens a run by the window on each side of the strong values.
    const auto runs = threshold_runs(distances, stretch(50, 80), -2.0, 30.0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_LT(runs[0].start, 50u);
    EXPECT_GT(runs[0].end, 80u);
    // Six strong points are too short a stretch to count, although they lie far below the
    // threshold.
    EXPECT_TRUE(threshold_runs(distances, stretch(50, 55), -2.0, 30.0).empty());
    // A run still open at the last point is closed there; its end is the index of a point in the
    // run, 199 of 200 points.
    const auto open = threshold_runs(distances, stretch(150, 199), -2.0, 30.0);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].end, 199u);
}

TEST(TrackGeometryHelpers, AutoSectorsStartBeforeBrakingZones) {
    // A straight outline of 2 km with a point every 10 m.
    std::vector<Point> outline;
    for (int k = 0; k <= 200; ++k) {
        // Dividing metres by the metres in one degree gives degrees along the equator.
        outline.push_back(Point{0.0, k * 10.0 / 111194.92664455873});
    }
    const Track track(0.0, 0.0, outline, {Sector{std::nullopt, outline[0]}}, "straight");
    const auto distances = outline_distances(outline);
    auto zones = [&](std::vector<std::pair<double, double>> spans) {
        Values values(outline.size(), 0.0);
        for (std::size_t k = 0; k < outline.size(); ++k) {
            for (auto [from, to] : spans) {
                if (distances[k] >= from && distances[k] <= to) {
                    values[k] = -5.0;
                }
            }
        }
        return values;
    };
    auto names = [](const std::vector<Sector>& sectors) {
        std::vector<std::string> out;
        for (const Sector& s : sectors) {
            out.push_back(s.name.value_or(""));
        }
        return out;
    };
    // Three zones far apart: the first makes no sector.
    const auto three = auto_sectors(track, zones({{100, 200}, {700, 800}, {1400, 1500}}), -2.0,
                                    30.0, 150.0, 30.0, 100.0);
    EXPECT_EQ(names(three), (std::vector<std::string>{"S1", "S2", "S3"}));
    // The second sector belongs to the zone at 700 m and starts roughly 50 m ahead of it.
    EXPECT_NEAR(haversine_distance(three[1].start_point, outline[0]), 650.0, 25.0);
    // Zones 100 m apart merge into one.
    const auto merged = auto_sectors(track, zones({{100, 200}, {300, 400}, {1000, 1100}}), -2.0,
                                     30.0, 150.0, 30.0, 100.0);
    // Left unmerged, the zone at 300 m would have added a third name.
    EXPECT_EQ(names(merged), (std::vector<std::string>{"S1", "S2"}));
    // Without an outline there is nothing to place sectors on, even if the track already has one.
    EXPECT_TRUE(
        auto_sectors(Track(0, 0, {}, {Sector{}}, "none"), {}, -2, 30, 150, 30, 100).empty());
}

TEST(TrackGeometryHelpers, BestFitRotation) {
    // Points spread along the first coordinate need no turn, those along the second a quarter
    // turn; fewer than two points give no direction.
    EXPECT_EQ(best_fit_rotation({{0.0, 0.0}, {0.01, 0.0}, {0.02, 0.0}}), 0.0);
    EXPECT_EQ(best_fit_rotation({{0.0, 0.0}, {0.0, 0.01}}), 90.0);
    EXPECT_FALSE(best_fit_rotation({{1.0, 1.0}}));
    EXPECT_FALSE(best_fit_rotation({}));
}

TEST(TrackGeometryHelpers, LateralOffsetAgainstAReference) {
    using testing::CircuitSpec;
    using testing::OutingBuilder;
    const TrackHandle track = testing::make_circuit_track(CircuitSpec{});
    // The second lap runs 5 m wide of the first and 2 s slower.
    OutingBuilder builder(CircuitSpec{}, 10.0);
    // The first 65 s hold a 5 s out-lap and the 60 s reference lap. The next three drives add up
    // to 3 + 56 + 3 = 62 s, one whole lap, easing out to 5 m and back so that it meets the line at
    // zero offset.
    builder.drive(65, 60.0).drive(3, 62.0, 0, 5).drive(56, 62.0, 5, 5).drive(3, 62.0, 5, 0);
    builder.drive(20, 60.0);
    const FileHandle file = builder.build();
    const auto laps = LapDetector::from_track(file, track).detect_all_laps();
    ASSERT_GE(laps.size(), 3u);
    const Lap& reference = laps[1];
    const Lap& wide = laps[2];
    const auto offsets = lateral_offsets(wide, reference);
    ASSERT_TRUE(offsets);
    ASSERT_FALSE(offsets->empty());
    // Driving anticlockwise, 5 m further out is 5 m to the right.
    const auto& halfway = (*offsets)[offsets->size() / 2];
    ASSERT_TRUE(halfway);
    EXPECT_NEAR(*halfway, -5.0, 0.3);
    EXPECT_NEAR(*(*offsets)[0], 0.0, 0.3);
}

}  // namespace
}  // namespace kelvanor::telemetry
