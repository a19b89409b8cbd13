// Fitting a track map into its panel, finding the track point under the pointer, the panel grid,
// and the scatter's pairing of two series.

#include <gtest/gtest.h>

#include <limits>

#include "kelvanor-desk/widgets/scatter_painting.hpp"
#include "kelvanor-desk/widgets/scatter_view.hpp"
#include "kelvanor-desk/widgets/track_map_geometry.hpp"
#include "kelvanor-desk/widgets/track_map_view.hpp"

namespace kelvanor::desk::widgets {
namespace {

TEST(TrackMapGeometry, AMapIsFittedCentredWithOneScaleAndNorthUp) {
    MapExtent extent;
    extent.add(Vec2{0, 0});
    extent.add(Vec2{200, 100});
    const MapTransform t = fit_map(extent, {{10, 20}, {120, 100}}, 10);
    EXPECT_DOUBLE_EQ(t.scale, 0.5);  // 100 px of room over 200 m; the height would allow 0.8
    const kui::Point low = t.to_screen({0, 0});
    const kui::Point high = t.to_screen({200, 100});
    EXPECT_FLOAT_EQ(low.x, 20.0F);
    EXPECT_FLOAT_EQ(high.x, 120.0F);
    EXPECT_GT(low.y, high.y) << "north is up";
    EXPECT_FLOAT_EQ((low.y + high.y) / 2.0F, 70.0F);
    EXPECT_DOUBLE_EQ(fit_map(MapExtent{}, {{0, 0}, {10, 10}}, 1).scale, 1.0);
}

// The pointer finds the track point nearest to it anywhere in the panel, on the plane: the first
// of two equally near points, never one without a track distance, nothing through a transform
// that has no scale to turn back.
TEST(TrackMapGeometry, ThePointerFindsTheNearestTrackPointWithADistance) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const TrackOnPlane track{.points = {Vec2{0, 0}, Vec2{10, 0}, Vec2{20, 0}, Vec2{30, 0}},
                             .distances = {0, 10, nan, 30}};
    const MapTransform t{.scale = 2.0, .map_centre = {0, 0}, .screen_centre = {0, 0}};
    struct Case {
        const char* name;
        kui::Point at;
        std::optional<std::size_t> point;
    };
    const std::vector<Case> cases = {
        {"on a point", {20, 0}, 1},
        {"far off the track", {0, -400}, 0},
        {"between two, the first wins", {10, 0}, 0},
        {"nearest has no distance", {40, 0}, 1},
        {"past the end", {100, 0}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearest_track_point(track, t, c.at), c.point) << c.name;
    EXPECT_FALSE(nearest_track_point(track, {.scale = 0.0}, {0, 0})) << "no scale";
    EXPECT_FALSE(nearest_track_point(TrackOnPlane{}, t, {0, 0})) << "no track";
    // Points beyond the distances listed are no track points.
    const TrackOnPlane short_list{.points = {Vec2{0, 0}, Vec2{100, 0}}, .distances = {0}};
    EXPECT_EQ(nearest_track_point(short_list, t, {200, 0}), 0U);
}

TEST(TrackMapGeometry, PanelsAreLaidOutInAGridOfUpToThreeColumns) {
    struct Case {
        std::size_t panels, columns, rows;
    };
    for (const Case c : {Case{0, 1, 1}, Case{1, 1, 1}, Case{2, 2, 1}, Case{3, 2, 2}, Case{4, 2, 2},
                         Case{5, 3, 2}, Case{7, 3, 3}}) {
        EXPECT_EQ(panel_grid(c.panels).columns, c.columns) << c.panels;
        EXPECT_EQ(panel_grid(c.panels).rows, c.rows) << c.panels;
    }
}

traces::LapSeries series(std::vector<std::optional<double>> positions,
                         std::vector<std::optional<double>> values) {
    traces::SeriesChunk chunk;
    chunk.positions = std::move(positions);
    chunk.values = std::move(values);
    traces::LapSeries s;
    EXPECT_TRUE(s.append_chunk(chunk));
    return s;
}

TEST(ScatterGeometry, SeriesArePairedOnlyAtSamplesBothHave) {
    const auto x = series({0, 1, 2, 3}, {1.0, std::nullopt, 3.0, 4.0});
    const auto y = series({0, 1, 2, 3}, {10.0, 20.0, std::nullopt, 40.0});
    const auto pairs = pair_series(x, y);
    ASSERT_EQ(pairs.size(), 2U);
    EXPECT_DOUBLE_EQ(pairs[0].x, 1.0);
    EXPECT_DOUBLE_EQ(pairs[0].y, 10.0);
    EXPECT_DOUBLE_EQ(pairs[1].x, 4.0);
    EXPECT_DOUBLE_EQ(pairs[1].y, 40.0);
}

}  // namespace
}  // namespace kelvanor::desk::widgets
