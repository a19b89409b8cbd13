// Fitting a track map into its panel, finding the track point under the pointer, the panel grid,
// the pieces a lap's channel colours it in, and the scatter's pairing of two series.

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "kelvanor-desk/widgets/scatter/scatter_painting.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_channel_runs.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_geometry.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"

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

// A lap whose channel has no value for a few samples is coloured up to the first of them, in the
// last value before it, as the recording runs on unbroken to it; a break in the recording there,
// or no place for that sample, ends the line on the last valued sample. Samples without a value
// break no run: the pieces after them go on in the run they started in.
struct Piece {
    double from, to;
    int bucket;
    bool first, last;
    friend bool operator==(const Piece&, const Piece&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Piece& p) {
        return out << p.from << "-" << p.to << " in " << p.bucket << (p.first ? " first" : "")
                   << (p.last ? " last" : "");
    }
};

TEST(TrackMapChannelPieces, ALineReachesTheFirstSampleWithoutAValueUnlessTheRecordingBreaks) {
    // Values 1 and 9 of 0 to 10 in buckets 5 and 42 of 48; 5 in bucket 24.
    const Piece values_back{40, 50, 24, false, true};
    struct Case {
        const char* name;
        bool breaks_there;
        bool placed_there;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"unbroken",
         false,
         true,
         {{0, 10, 5, true, false}, {10, 20, 42, false, false}, values_back}},
        {"a break in the recording", true, true, {{0, 10, 5, true, true}, values_back}},
        {"no place for the sample", false, false, {{0, 10, 5, true, false}, values_back}},
    };
    for (const Case& c : cases) {
        LapPath path;
        for (int i = 0; i < 6; ++i) {
            path.positions.push_back(i);
            path.points.emplace_back(Vec2{10.0 * i, 0.0});
            path.breaks.push_back(false);
        }
        path.breaks[2] = c.breaks_there;
        if (!c.placed_there)
            path.points[2].reset();
        const auto lap = series({0, 1, 2, 3, 4, 5}, {1.0, 9.0, std::nullopt, std::nullopt, 5, 6});
        std::vector<Piece> cut;
        for (const ChannelPiece& p : lap_channel_pieces(path, lap, {0.0, 10.0}, false))
            cut.push_back({p.from.x, p.to.x, p.bucket, p.first_in_run, p.last_in_run});
        EXPECT_EQ(cut, c.pieces) << c.name;
    }
}

// The 8192 pieces of a lap are shared over the runs between the recording's breaks alone: a
// sample without a value breaks no run, and only a piece with no valued sample is left out.
TEST(TrackMapChannelPieces, OnlyBreaksInTheRecordingShareOutThePieces) {
    struct Case {
        const char* name;
        std::size_t samples;
        std::vector<std::size_t> breaks;
        std::optional<std::size_t> without_value;
        std::vector<std::size_t> runs;  // drawn pieces per run
    };
    const Case cases[] = {
        {"20000 samples", 20000, {}, std::nullopt, {8192}},
        {"20000 samples, one of them without a value", 20000, {}, 5000, {8192}},
        {"100 samples", 100, {}, std::nullopt, {99}},
        {"100 samples, one piece without a value", 100, {}, 50, {98}},
        {"runs of 9000 and 1000 samples", 10000, {9000}, std::nullopt, {7373, 819}},
        {"a last run of one sample", 1001, {1000}, std::nullopt, {999}},
    };
    for (const Case& c : cases) {
        LapPath path;
        std::vector<std::optional<double>> positions, values;
        for (std::size_t i = 0; i < c.samples; ++i) {
            path.positions.push_back(static_cast<double>(i));
            path.points.emplace_back(Vec2{static_cast<double>(i), 0.0});
            path.breaks.push_back(std::ranges::find(c.breaks, i) != c.breaks.end());
            positions.emplace_back(static_cast<double>(i));
            values.push_back(i == c.without_value ? std::nullopt : std::optional(1.0));
        }
        const auto ends_run = [&](double x) {
            const auto next = static_cast<std::size_t>(x) + 1;
            return next == c.samples || std::ranges::find(c.breaks, next) != c.breaks.end();
        };
        std::vector<std::size_t> runs;
        for (const ChannelPiece& p :
             lap_channel_pieces(path, series(positions, values), {0, 10}, false)) {
            if (p.first_in_run)
                runs.push_back(0);
            ASSERT_FALSE(runs.empty()) << c.name << ": a piece before its run's first";
            ++runs.back();
            EXPECT_EQ(p.last_in_run, ends_run(p.to.x))
                << c.name << ": the piece ending at " << p.to.x;
        }
        EXPECT_EQ(runs, c.runs) << c.name;
    }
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
