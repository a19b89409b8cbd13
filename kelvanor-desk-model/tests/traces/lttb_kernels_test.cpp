/*
 * Holds the fast triangle search and point sums to the results of their portable forms, then pins
 * the tie rule on a hand-made series. The comparison runs over many ranges and base lines, with
 * and without NaN points. A fixed seed makes repeated runs see the same points.
 */
#include "traces/lttb_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kelvanor::desk::traces {
namespace {

// The x values are multiples of 0.25 and the y values whole numbers, so sums over them are exact
// in whatever order they are added.
std::vector<SeriesPoint> noisy_points(std::uint64_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<SeriesPoint> points;
    for (std::uint64_t i = 0; i < n; ++i)
        points.emplace_back(0.25 * double(i),
                            std::round(std::sin(double(i) / 9.0) * 4 + noise(random)));
    return points;
}

// Rounded values give many equal areas, where the lowest index must win in both forms; a NaN
// area is never the largest.
TEST(LttbKernels, VectorAndPortableFormsAgree) {
    const auto points = noisy_points(300, 7);
    auto with_nan = points;
    for (std::uint64_t i : {5u, 18u, 19u, 40u, 41u, 42u, 43u, 299u})
        with_nan[i].second = std::nan("");
    const std::vector<SeriesPoint>* runs[] = {&points, &with_nan};
    const TriangleBase bases[] = {
        {1.0, -0.5, 2.0}, {0.0, 1.0, -30.0}, {-2.0, 0.0, 1.0}, {0.0, 0.0, 0.0}};
    for (std::uint64_t start : {0u, 1u, 3u, 17u}) {
        // Lengths 0, 1, 4 and 7 cover the empty range and points left over after whole vector
        // steps.
        for (std::uint64_t end : {start, start + 1, start + 4, start + 7, std::uint64_t{300}}) {
            for (const TriangleBase& base : bases) {
                for (const std::vector<SeriesPoint>* run : runs) {
                    const std::uint64_t plain =
                        largest_triangle_portable(run->data(), start, end, base);
                    EXPECT_EQ(largest_triangle(run->data(), start, end, base), plain)
                        << start << ".." << end;
                    EXPECT_EQ(largest_triangle_sse2(run->data(), start, end, base), plain)
                        << start << ".." << end;
                }
            }
            // Only the series without NaN is summed, because NaN sums would fail the equality
            // checks even when both forms agree.
            const PointSums fast = sum_points(points.data(), start, end);
            const PointSums plain = sum_points_portable(points.data(), start, end);
            EXPECT_EQ(fast.x, plain.x);
            EXPECT_EQ(fast.y, plain.y);
        }
    }
}

TEST(LttbKernels, LargestTriangleIsTheFirstOfTheLargest) {
    const std::vector<SeriesPoint> points = {{0, 1}, {1, 5}, {2, -5}, {3, 5}, {4, 0}, {5, -5}};
    // Area against the line y = 0 is |y|: points 1, 2, 3 and 5 tie, the first of them wins.
    EXPECT_EQ(largest_triangle(points.data(), 0, 6, {1.0, 0.0, 0.0}), 1u);
    // The result is an index into the whole array, not an offset from the start, so this range
    // gives 2 rather than 0.
    EXPECT_EQ(largest_triangle(points.data(), 2, 6, {1.0, 0.0, 0.0}), 2u);
    EXPECT_EQ(largest_triangle(points.data(), 4, 4, {1.0, 0.0, 0.0}), 4u) << "empty range";
}

}  // namespace
}  // namespace kelvanor::desk::traces
