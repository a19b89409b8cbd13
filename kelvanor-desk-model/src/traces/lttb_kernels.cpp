#include "traces/lttb_kernels.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#define KELVANOR_LTTB_SSE2 1
#endif
#if defined(KELVANOR_LTTB_SSE2) && defined(__GNUC__)
#define KELVANOR_LTTB_AVX2 1
#endif

namespace kelvanor::desk::traces {
namespace {

static_assert(sizeof(SeriesPoint) == 2 * sizeof(double), "a point is two packed doubles");

// The best candidate one lane has seen: the first of its largest area.
struct Lane {
    double area = -1.0;
    std::uint64_t index = 0;

    void offer(double candidate_area, std::uint64_t candidate) {
        const bool larger = candidate_area > area;
        area = larger ? candidate_area : area;
        index = larger ? candidate : index;
    }
    // Keeps the larger of two lanes, the lower index among equal areas.
    void merge(const Lane& other) {
        if (other.area > area || (other.area == area && other.index < index))
            *this = other;
    }
};

double twice_area(const TriangleBase& base, const SeriesPoint& p) {
    return std::abs((base.a * p.second + base.b * p.first) + base.c);
}

}  // namespace

// Four lanes (points i, i+1, i+2, i+3) keep their own sums; the rest goes to the first.
PointSums sum_points_portable(const SeriesPoint* p, std::uint64_t from, std::uint64_t to) {
    double x[4] = {0.0, 0.0, 0.0, 0.0};
    double y[4] = {0.0, 0.0, 0.0, 0.0};
    std::uint64_t i = from;
    for (; i + 4 <= to; i += 4) {
        for (int k = 0; k < 4; ++k) {
            x[k] += p[i + k].first;
            y[k] += p[i + k].second;
        }
    }
    for (; i < to; ++i) {
        x[0] += p[i].first;
        y[0] += p[i].second;
    }
    return {(x[0] + x[1]) + (x[2] + x[3]), (y[0] + y[1]) + (y[2] + y[3])};
}

// Four lanes, as above, so the comparisons do not wait on each other; the tail goes to a fifth
// whose indices come last.
std::uint64_t largest_triangle_portable(const SeriesPoint* p, std::uint64_t start,
                                        std::uint64_t end, const TriangleBase& base) {
    Lane lanes[4] = {{.index = start}, {.index = start}, {.index = start}, {.index = start}};
    std::uint64_t i = start;
    for (; i + 4 <= end; i += 4)
        for (int k = 0; k < 4; ++k)
            lanes[k].offer(twice_area(base, p[i + k]), i + k);
    Lane tail{.index = start};
    for (; i < end; ++i)
        tail.offer(twice_area(base, p[i]), i);
    for (int k = 1; k < 4; ++k)
        lanes[0].merge(lanes[k]);
    lanes[0].merge(tail);
    return lanes[0].index;
}

#ifdef KELVANOR_LTTB_SSE2

namespace {
// How far ahead of the sums the points are fetched: a few kilobytes.
constexpr std::uint64_t kPrefetchPoints = 384;
}  // namespace

PointSums sum_points(const SeriesPoint* p, std::uint64_t from, std::uint64_t to) {
    // Each register holds one lane's (x, y).
    const double* d = &p[0].first;
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    std::uint64_t i = from;
    for (; i + 4 <= to; i += 4) {
        // The sums are the first to read a bucket: asking for the points a few buckets ahead
        // keeps the loop from waiting on memory.
        _mm_prefetch(reinterpret_cast<const char*>(d + 2 * (i + kPrefetchPoints)), _MM_HINT_T0);
        s0 = _mm_add_pd(s0, _mm_loadu_pd(d + 2 * i));
        s1 = _mm_add_pd(s1, _mm_loadu_pd(d + 2 * i + 2));
        s2 = _mm_add_pd(s2, _mm_loadu_pd(d + 2 * i + 4));
        s3 = _mm_add_pd(s3, _mm_loadu_pd(d + 2 * i + 6));
    }
    for (; i < to; ++i)
        s0 = _mm_add_pd(s0, _mm_loadu_pd(d + 2 * i));
    const __m128d sum = _mm_add_pd(_mm_add_pd(s0, s1), _mm_add_pd(s2, s3));
    double out[2];
    _mm_storeu_pd(out, sum);
    return {out[0], out[1]};
}

namespace {

// Two points' areas: lanes (i, i+1).
__m128d twice_area_pair(const double* d, std::uint64_t i, __m128d a, __m128d b, __m128d c) {
    const __m128d first = _mm_loadu_pd(d + 2 * i);
    const __m128d second = _mm_loadu_pd(d + 2 * i + 2);
    const __m128d xs = _mm_unpacklo_pd(first, second);
    const __m128d ys = _mm_unpackhi_pd(first, second);
    const __m128d line = _mm_add_pd(_mm_add_pd(_mm_mul_pd(a, ys), _mm_mul_pd(b, xs)), c);
    return _mm_andnot_pd(_mm_set1_pd(-0.0), line);
}

__m128d select(__m128d mask, __m128d yes, __m128d no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

void merge_pair(Lane& into, __m128d areas, __m128d indices) {
    double area[2];
    double index[2];
    _mm_storeu_pd(area, areas);
    _mm_storeu_pd(index, indices);
    for (int k = 0; k < 2; ++k)
        into.merge({area[k], static_cast<std::uint64_t>(index[k])});
}

}  // namespace

// The lanes of the portable form, two per register; indices are held as doubles (exact below
// 2^53) so they can be selected with the same masks as the areas.
std::uint64_t largest_triangle_sse2(const SeriesPoint* p, std::uint64_t start, std::uint64_t end,
                                    const TriangleBase& base) {
    const double* d = &p[0].first;
    const __m128d a = _mm_set1_pd(base.a);
    const __m128d b = _mm_set1_pd(base.b);
    const __m128d c = _mm_set1_pd(base.c);
    const __m128d four = _mm_set1_pd(4.0);
    const double first = static_cast<double>(start);
    __m128d best01 = _mm_set1_pd(-1.0), best23 = best01;
    __m128d at01 = _mm_set1_pd(first), at23 = at01;
    __m128d index01 = _mm_set_pd(first + 1.0, first);
    __m128d index23 = _mm_set_pd(first + 3.0, first + 2.0);
    std::uint64_t i = start;
    for (; i + 4 <= end; i += 4) {
        const __m128d area01 = twice_area_pair(d, i, a, b, c);
        const __m128d area23 = twice_area_pair(d, i + 2, a, b, c);
        const __m128d larger01 = _mm_cmpgt_pd(area01, best01);
        const __m128d larger23 = _mm_cmpgt_pd(area23, best23);
        best01 = select(larger01, area01, best01);
        best23 = select(larger23, area23, best23);
        at01 = select(larger01, index01, at01);
        at23 = select(larger23, index23, at23);
        index01 = _mm_add_pd(index01, four);
        index23 = _mm_add_pd(index23, four);
    }
    Lane tail{.index = start};
    for (; i < end; ++i)
        tail.offer(twice_area(base, p[i]), i);
    Lane winner{.index = start};
    merge_pair(winner, best01, at01);
    merge_pair(winner, best23, at23);
    winner.merge(tail);
    return winner.index;
}

#ifdef KELVANOR_LTTB_AVX2

// Two passes over the bucket, which is still in the first level of the cache from its sums:
// the largest area first, four registers of maxima that do not wait on each other, then the
// first point with exactly that area. Both passes compute every area with the same operations
// as the portable form (no fused multiply-add), so the areas and the point found are the same;
// a NaN area is never the largest, as there. Unpacking two loads puts points (i, i+2, i+1, i+3)
// in the lanes.
namespace {

__attribute__((target("avx2"))) __m256d areas_of_four(const double* d, __m256d a, __m256d b,
                                                      __m256d c) {
    const __m256d first_pair = _mm256_loadu_pd(d);
    const __m256d second_pair = _mm256_loadu_pd(d + 4);
    const __m256d xs = _mm256_unpacklo_pd(first_pair, second_pair);
    const __m256d ys = _mm256_unpackhi_pd(first_pair, second_pair);
    const __m256d line =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a, ys), _mm256_mul_pd(b, xs)), c);
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), line);
}

// max(area, best) keeps best where the area is NaN.
__attribute__((target("avx2"))) double largest_area(const double* d, std::uint64_t start,
                                                    std::uint64_t end, __m256d a, __m256d b,
                                                    __m256d c, std::uint64_t& tail) {
    __m256d m0 = _mm256_set1_pd(-1.0), m1 = m0, m2 = m0, m3 = m0;
    std::uint64_t i = start;
    for (; i + 16 <= end; i += 16) {
        m0 = _mm256_max_pd(areas_of_four(d + 2 * i, a, b, c), m0);
        m1 = _mm256_max_pd(areas_of_four(d + 2 * i + 8, a, b, c), m1);
        m2 = _mm256_max_pd(areas_of_four(d + 2 * i + 16, a, b, c), m2);
        m3 = _mm256_max_pd(areas_of_four(d + 2 * i + 24, a, b, c), m3);
    }
    for (; i + 4 <= end; i += 4)
        m0 = _mm256_max_pd(areas_of_four(d + 2 * i, a, b, c), m0);
    tail = i;
    double lanes[4];
    _mm256_storeu_pd(lanes, _mm256_max_pd(_mm256_max_pd(m0, m1), _mm256_max_pd(m2, m3)));
    return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

}  // namespace

__attribute__((target("avx2"))) std::uint64_t largest_triangle_avx2(const SeriesPoint* p,
                                                                    std::uint64_t start,
                                                                    std::uint64_t end,
                                                                    const TriangleBase& base) {
    const double* d = &p[0].first;
    const __m256d a = _mm256_set1_pd(base.a);
    const __m256d b = _mm256_set1_pd(base.b);
    const __m256d c = _mm256_set1_pd(base.c);
    std::uint64_t tail = start;
    double best = largest_area(d, start, end, a, b, c, tail);
    for (std::uint64_t i = tail; i < end; ++i) {
        const double area = twice_area(base, p[i]);
        if (area > best)
            best = area;
    }
    if (!(best >= 0.0))
        return start;  // no point with an area: an empty range, or NaN everywhere
    const __m256d wanted = _mm256_set1_pd(best);
    // Lane k of a step holds point i + kOrder[k].
    constexpr int kOrder[4] = {0, 2, 1, 3};
    std::uint64_t i = start;
    for (; i + 4 <= end; i += 4) {
        const int equal = _mm256_movemask_pd(
            _mm256_cmp_pd(areas_of_four(d + 2 * i, a, b, c), wanted, _CMP_EQ_OQ));
        if (equal == 0)
            continue;
        int first = 4;
        for (int k = 0; k < 4; ++k)
            if ((equal >> k) & 1)
                first = std::min(first, kOrder[k]);
        return i + static_cast<std::uint64_t>(first);
    }
    for (; i < end; ++i)
        if (twice_area(base, p[i]) == best)
            return i;
    return start;
}

#endif

std::uint64_t largest_triangle(const SeriesPoint* p, std::uint64_t start, std::uint64_t end,
                               const TriangleBase& base) {
#ifdef KELVANOR_LTTB_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return largest_triangle_avx2(p, start, end, base);
#endif
    return largest_triangle_sse2(p, start, end, base);
}

#else

PointSums sum_points(const SeriesPoint* p, std::uint64_t from, std::uint64_t to) {
    return sum_points_portable(p, from, to);
}

std::uint64_t largest_triangle(const SeriesPoint* p, std::uint64_t start, std::uint64_t end,
                               const TriangleBase& base) {
    return largest_triangle_portable(p, start, end, base);
}

std::uint64_t largest_triangle_sse2(const SeriesPoint* p, std::uint64_t start, std::uint64_t end,
                                    const TriangleBase& base) {
    return largest_triangle_portable(p, start, end, base);
}

#endif

}  // namespace kelvanor::desk::traces
