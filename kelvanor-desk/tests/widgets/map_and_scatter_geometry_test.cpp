// Fitting a track map into its panel, picking the path point under the pointer, the panel grid,
// and the scatter's pairing of two series.

#include <gtest/gtest.h>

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

TEST(TrackMapGeometry, ThePointerPicksTheNearestPointWithinReach) {
    LapPath path{.positions = {0, 1, 2, 3},
                 .points = {Vec2{0, 0}, std::nullopt, Vec2{10, 0}, Vec2{20, 0}},
                 .breaks = {},
                 .gap = {},
                 .pending_break = false};
    const MapTransform t{.scale = 1.0, .map_centre = {0, 0}, .screen_centre = {0, 0}};
    EXPECT_EQ(nearest_point(path, t, {11, 2}, 5), 2U);
    EXPECT_EQ(nearest_point(path, t, {19, 0}, 5), 3U);
    EXPECT_FALSE(nearest_point(path, t, {5, 9}, 5).has_value());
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
