/*
 * Checks that polylines of more than 2048 points are thinned to that many, while shorter ones pass
 * through unchanged. Each polyline is thinned on its own and keeps its place in the result, even
 * when empty.
 */
#include "kelvanor-desk-model/traces/thin_polylines.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk::traces {
namespace {

// Each x equals the point's index, so a thinned point tells which input point it came from.
ScreenSegment numbered_points(std::size_t n) {
    ScreenSegment points;
    for (std::size_t i = 0; i < n; ++i)
        points.push_back({static_cast<float>(i), static_cast<float>(2 * i)});
    return points;
}

TEST(ThinPolylines, LongPolylinesKeepTheirEndsAndAtMost2048EvenlySpacedPoints) {
    struct Case {
        std::size_t points;
        std::size_t thinned;
    };
    for (const Case c :
         {Case{0, 0}, Case{1, 1}, Case{2048, 2048}, Case{2049, 2048}, Case{10'000, 2048}}) {
        const auto input = numbered_points(c.points);
        const auto thinned = thin_polylines({input});
        ASSERT_EQ(thinned.size(), 1U);
        ASSERT_EQ(thinned[0].size(), c.thinned) << c.points;
        // Short input must come back whole. The continue also keeps the empty case away from
        // front() and back(), which need at least one point.
        if (c.points <= 2048) {
            EXPECT_EQ(thinned[0], input);
            continue;
        }
        EXPECT_EQ(thinned[0].front(), input.front());
        EXPECT_EQ(thinned[0].back(), input.back());
        // Output i takes input i * (n - 1) / 2047, rounded down. For 10,000 points, i = 1 gives 4
        // and i = 2047 gives 9999, the last point.
        for (std::size_t i = 0; i < thinned[0].size(); ++i)
            EXPECT_EQ(thinned[0][i], input[i * (c.points - 1) / 2047]) << i;
    }
}

TEST(ThinPolylines, OnePointOutOf2049IsDroppedAndEveryPolylineIsKept) {
    const auto thinned = thin_polylines({numbered_points(2049), {}, numbered_points(3)});
    ASSERT_EQ(thinned.size(), 3U);
    // Exactly one interior point is missing: consecutive indices differ by 1 except once by 2.
    int gaps = 0;
    // For 2049 points the index is i * 2048 / 2047, which equals i up to 2046 and then jumps to
    // 2048, so point 2047 is the one left out.
    for (std::size_t i = 1; i < thinned[0].size(); ++i)
        gaps += thinned[0][i].x - thinned[0][i - 1].x == 2.0f ? 1 : 0;
    EXPECT_EQ(gaps, 1);
    EXPECT_TRUE(thinned[1].empty());
    EXPECT_EQ(thinned[2].size(), 3U);
}

}  // namespace
}  // namespace kelvanor::desk::traces
