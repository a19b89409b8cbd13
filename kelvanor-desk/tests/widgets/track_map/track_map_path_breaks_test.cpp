// A lap's map path breaks where the recording has a gap, and a growing lap's path is extended
// from its previous revision to the same path a fresh build gives.
#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-desk/widgets/track_map/map_strokes.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_geometry.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_path_cache.hpp"
#include "support/lap_fixture.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk::widgets {
namespace {

// The straight drive of `samples` seconds with gaps before the given samples.
telemetry::LapPtr lap_with_gaps(std::size_t samples, const std::set<std::uint64_t>& gaps) {
    telemetry::LapPtr lap = testing::straight_lap(samples);
    std::vector<bool> flags(lap->file->sample_count());
    for (std::uint64_t gap : gaps)
        flags.at(gap) = true;
    lap->file->set_discontinuities_from_flags(flags);
    return lap;
}

// The same lap cut `samples` seconds long.
telemetry::LapPtr cut_to(const telemetry::LapPtr& lap, std::size_t samples) {
    auto cut = std::make_shared<telemetry::Lap>(*lap);
    cut->end = static_cast<double>(samples - 1);
    return cut;
}

std::vector<std::size_t> break_indices(const LapPath& path) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < path.breaks.size(); ++i)
        if (path.breaks[i])
            at.push_back(i);
    return at;
}

bool same_path(const LapPath& a, const LapPath& b) {
    const auto same_point = [](const std::optional<Vec2>& p, const std::optional<Vec2>& q) {
        return p.has_value() == q.has_value() && (!p || (p->x == q->x && p->y == q->y));
    };
    return a.positions == b.positions && a.breaks == b.breaks &&
           std::equal(a.points.begin(), a.points.end(), b.points.begin(), b.points.end(),
                      same_point);
}

const telemetry::LocalFrame plane = telemetry::LocalFrame::around({45.0, 7.0});

TEST(TrackMapPathBreaks, TheLineBreaksBeforeEachPointAfterAGap) {
    struct Case {
        const char* name;
        std::set<std::uint64_t> gaps;
        std::vector<std::size_t> breaks;
        std::size_t runs;
    };
    const Case cases[] = {
        {"no gap", {}, {}, 1},
        {"one gap", {8}, {8}, 2},
        {"two gaps", {3, 15}, {3, 15}, 3},
        {"a gap at the first sample breaks nothing drawn", {0}, {0}, 1},
    };
    for (const Case& c : cases) {
        const LapPath path = lap_path(*lap_with_gaps(20, c.gaps), plane);
        ASSERT_EQ(path.breaks.size(), path.points.size()) << c.name;
        EXPECT_EQ(break_indices(path), c.breaks) << c.name;
        // One metre per pixel: every point is kept, a gap is an empty entry.
        const auto points = screen_points(path, MapTransform{}, 1.0F);
        const auto gaps = std::count(points.begin(), points.end(), std::nullopt);
        EXPECT_EQ(static_cast<std::size_t>(gaps) + 1, c.runs) << c.name;
    }
}

TEST(TrackMapPathBreaks, AGrownLapKeepsItsPointsAndEqualsAFreshPath) {
    struct Case {
        const char* name;
        std::set<std::uint64_t> gaps;
        std::size_t earlier;  // samples of the earlier revision
    };
    const Case cases[] = {
        {"gap among the new samples", {14}, 10},
        {"gap at the first new sample", {10}, 10},
        {"gap among the earlier samples", {4}, 10},
        {"nothing new", {4}, 20},
    };
    for (const Case& c : cases) {
        const telemetry::LapPtr whole = lap_with_gaps(20, c.gaps);
        const LapPath earlier = lap_path(*cut_to(whole, c.earlier), plane);
        const auto grown = grown_lap_path(earlier, *whole, plane);
        ASSERT_TRUE(grown) << c.name;
        EXPECT_TRUE(same_path(*grown, lap_path(*whole, plane))) << c.name;
    }
    // A lap whose samples changed (it starts later now) is not grown but made again.
    const telemetry::LapPtr whole = lap_with_gaps(20, {});
    auto moved = std::make_shared<telemetry::Lap>(*whole);
    moved->start = 2.0;
    EXPECT_FALSE(grown_lap_path(lap_path(*cut_to(whole, 10), plane), *moved, plane));
    EXPECT_FALSE(grown_lap_path(lap_path(*whole, plane), *cut_to(whole, 10), plane))
        << "a lap that shrank";
}

TEST(TrackMapPathBreaks, TheSharedCacheExtendsALiveLapRevisionByRevision) {
    TrackMapPathCache cache;
    const telemetry::LapPtr whole = lap_with_gaps(30, {17});
    const SharedLapPath first = cache.path(7, 0, plane, *cut_to(whole, 12));
    const SharedLapPath second = cache.path(7, 1, plane, *cut_to(whole, 25));
    const SharedLapPath third = cache.path(7, 2, plane, *whole);
    EXPECT_TRUE(same_path(*second.path, lap_path(*cut_to(whole, 25), plane)));
    EXPECT_TRUE(same_path(*third.path, lap_path(*whole, plane)));
    EXPECT_EQ(break_indices(*third.path), (std::vector<std::size_t>{17}));
    MapExtent fresh;
    fresh.add(lap_path(*whole, plane));
    EXPECT_EQ(third.extent.max.x, fresh.max.x) << "the extent grows with the path";
    EXPECT_EQ(third.extent.min.x, fresh.min.x);
    // The revision before is let go: asking for it again makes it anew.
    EXPECT_NE(cache.path(7, 1, plane, *cut_to(whole, 25)).path, second.path);
    // A jump of more than one revision builds the path afresh, and equal to a fresh one.
    EXPECT_TRUE(same_path(*cache.path(7, 9, plane, *whole).path, lap_path(*whole, plane)));
}

}  // namespace
}  // namespace kelvanor::desk::widgets
