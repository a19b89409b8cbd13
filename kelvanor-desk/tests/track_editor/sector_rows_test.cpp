// The order of the sector rows as they are moved, added and removed, which rows own which outline
// segments, and the distances along the lap the editor measures with.

#include "kelvanor-desk/track_editor/sector_rows.hpp"

#include "kelvanor-desk/track_editor/editor_outline.hpp"
#include "support/root_window.hpp"

#include "orsolt-ui/input/input_state.hpp"
#include "telemetry-lib/track/track_geometry.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

struct SectorRowsTest : ::testing::Test {
    testing::RootWindow w;

    std::vector<EditorSectorEntry> rows(std::initializer_list<std::uint64_t> points) {
        std::vector<EditorSectorEntry> out;
        for (auto point : points) {
            auto input = w.app.new_entity<orsolt::ui::InputState>(
                [&](kui::Context<orsolt::ui::InputState>& cx) {
                    return orsolt::ui::InputState::make(w.window, cx)
                        .default_value("S" + std::to_string(out.size() + 1));
                });
            out.push_back({std::move(input), point});
        }
        return out;
    }
    std::vector<std::string> names(const std::vector<EditorSectorEntry>& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows)
            out.push_back(w.app.read(row.name_input).text());
        return out;
    }
    static std::vector<std::uint64_t> points(const std::vector<EditorSectorEntry>& rows) {
        std::vector<std::uint64_t> out;
        for (const auto& row : rows)
            out.push_back(row.start_sample);
        return out;
    }
};

TEST_F(SectorRowsTest, AMovedRowFindsItsPlaceInLapOrder) {
    // On 100 points, rows at 10, 30, 60; S2 moves past S3.
    auto r = rows({10, 30, 60});
    EXPECT_EQ(set_sector_point(r, 1, 80, 100), 2u);
    EXPECT_EQ(names(r), (std::vector<std::string>{"S1", "S3", "S2"}));
    EXPECT_EQ(points(r), (std::vector<std::uint64_t>{10, 60, 80}));

    // A row moved across the end of the outline lies before the start line in lap order: last.
    EXPECT_EQ(set_sector_point(r, 1, 5, 100), 2u);
    EXPECT_EQ(points(r), (std::vector<std::uint64_t>{10, 80, 5}));

    // Moving the start line itself re-sorts the others against it; it stays first.
    EXPECT_EQ(set_sector_point(r, 0, 70, 100), 0u);
    EXPECT_EQ(points(r), (std::vector<std::uint64_t>{70, 80, 5}));
    EXPECT_EQ(set_sector_point(r, 0, 90, 100), 0u);
    EXPECT_EQ(points(r), (std::vector<std::uint64_t>{90, 5, 80}));
    EXPECT_EQ(names(r), (std::vector<std::string>{"S1", "S3", "S2"}));
}

TEST_F(SectorRowsTest, ARowAddedOnTheMapGoesAfterTheRowBeforeIt) {
    const auto r = rows({10, 40, 70});
    struct Case {
        std::uint64_t point;
        std::size_t index;
    };
    const Case cases[] = {
        {90, 3},  // beyond the last row: at the end
        {11, 1},  // just after the finish: second
        {40, 1},  // on an existing row: before it
        {5, 3},   // before the finish on the lap: after the last row
        {55, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sector_insertion_index(r, c.point), c.index) << c.point;
    EXPECT_EQ(added_sector_name(3), "S4");
}

TEST_F(SectorRowsTest, EachSegmentBelongsToTheRowStartingLastBeforeItsEnd) {
    const auto three = rows({0, 100, 200});
    EXPECT_EQ(segment_sector(three, 100), 0u);  // a row's own point closes the sector before it
    EXPECT_EQ(segment_sector(three, 101), 1u);
    EXPECT_EQ(segment_sector(three, 200), 1u);
    EXPECT_EQ(segment_sector(three, 201), 2u);

    const auto wrapped = rows({150, 50});  // the start line after the second row on the outline
    EXPECT_EQ(segment_sector(wrapped, 1), 0u);
    EXPECT_EQ(segment_sector(wrapped, 50), 0u);
    EXPECT_EQ(segment_sector(wrapped, 51), 1u);
    EXPECT_EQ(segment_sector(wrapped, 150), 1u);
    EXPECT_EQ(segment_sector(wrapped, 151), 0u);
    EXPECT_EQ(segment_sector({}, 5), std::nullopt);
}

TEST(LapDistances, FromAStartPointForwardRoundTheOutline) {
    // Five points 0.001° of latitude apart (111.19 m) on a meridian.
    std::vector<telemetry::Point> points;
    for (int i = 0; i < 5; ++i)
        points.push_back({45.0 + 0.001 * i, 7.0});
    const auto d = lap_distances_from(points, 2);
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[2], 0.0);
    EXPECT_NEAR(d[3], 111.19, 0.01);
    EXPECT_NEAR(d[4], 222.39, 0.01);
    EXPECT_NEAR(d[0], 222.39 + 444.78, 0.02);  // the wrap from the last point back to the first
    EXPECT_NEAR(d[1], 222.39 + 444.78 + 111.19, 0.03);
    EXPECT_TRUE(lap_distances_from(points, 5).empty());
}

TEST(LapDistances, OnsetsAtFractionalIndicesAreInterpolatedAndClamped) {
    const std::vector<double> distances{0, 10, 20, 40};
    const std::vector<FractionalOnset> onsets{{2.25, OnsetKind::braking},
                                              {-1, OnsetKind::lift},
                                              {7, OnsetKind::braking},
                                              {1, OnsetKind::none}};
    const auto cues = distances_at_fractional_indices(onsets, distances);
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_DOUBLE_EQ(cues[0].distance_m, 25.0);
    EXPECT_EQ(cues[0].kind, 0);
    EXPECT_DOUBLE_EQ(cues[1].distance_m, 0.0);
    EXPECT_EQ(cues[1].kind, 1);
    EXPECT_DOUBLE_EQ(cues[2].distance_m, 40.0);
    EXPECT_TRUE(distances_at_fractional_indices(onsets, {}).empty());
}

TEST(EditorOutline, EndsAtMost100MetresApartCloseTheLoop) {
    // A point 99.9 m and one 100.1 m north of the start, after a 1 km leg east.
    const double metre_lat = 1.0 / 111194.92664455874;
    for (const auto& [gap, closed] : {std::pair{99.9, true}, std::pair{100.1, false}}) {
        std::vector<telemetry::Point> points{
            {0.0, 0.0}, {0.0, 1000.0 * metre_lat}, {gap * metre_lat, 0.0}};
        const auto outline = build_editor_outline(points);
        EXPECT_EQ(outline.closed, closed) << gap;
        ASSERT_EQ(outline.cumulative_distances.size(), 3u);
        const double length = outline.cumulative_distances.back();
        EXPECT_NEAR(length, 1000.0 + std::hypot(1000.0, gap), 1e-6);
        if (closed) {
            EXPECT_NEAR(outline.lap_length, length + gap, 1e-6);
        }
        EXPECT_EQ(outline.nearest_point({990.0, 5.0}), 1u);
    }
    EXPECT_EQ(build_editor_outline({}).nearest_point({0, 0}), std::nullopt);
}

}  // namespace
}  // namespace kelvanor::desk
