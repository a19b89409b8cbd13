#pragma once
// The two inner loops of Largest-Triangle-Three-Buckets, which see every point of a decimated
// run: the sums of a bucket (for its mean) and the point of a bucket with the largest triangle.
// Each has a portable form and, where the processor has SSE2 or AVX2, vector forms that give
// exactly the same results (same operations in the same order); the tests compare them.

#include <cstdint>

#include "kelvanor-desk-model/traces/series_chunk.hpp"

namespace kelvanor::desk::traces {

struct PointSums {
    double x = 0.0;
    double y = 0.0;
};

// The line through the chosen point and the next bucket's mean: twice a candidate's triangle
// area is |a*y + b*x + c|, linear in the candidate.
struct TriangleBase {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

// The sums of x and y over points [from, to).
PointSums sum_points(const SeriesPoint* points, std::uint64_t from, std::uint64_t to);
PointSums sum_points_portable(const SeriesPoint* points, std::uint64_t from, std::uint64_t to);

// The first index of [start, end) whose triangle is largest (start for an empty range).
std::uint64_t largest_triangle(const SeriesPoint* points, std::uint64_t start, std::uint64_t end,
                               const TriangleBase& base);
std::uint64_t largest_triangle_portable(const SeriesPoint* points, std::uint64_t start,
                                        std::uint64_t end, const TriangleBase& base);
// The two-lane vector form, which `largest_triangle` uses where the processor lacks AVX2 (the
// four-lane form); the portable form where it lacks SSE2 too.
std::uint64_t largest_triangle_sse2(const SeriesPoint* points, std::uint64_t start,
                                    std::uint64_t end, const TriangleBase& base);

}  // namespace kelvanor::desk::traces
