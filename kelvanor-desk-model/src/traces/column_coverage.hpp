#pragma once
// The inner loop of the narrow lines' rasteriser: eight rows of one column raised to their
// coverage by one segment of a line, with its round ends. A pixel's coverage rises from 0 to 1 as
// its centre's distance to the segment falls through half the line's width, over one pixel down
// the column for a segment flatter than a diagonal (along the row for a steeper one): so each
// column of a line takes as much coverage as the line is high in it, as the shares of its
// pixels' squares inside the line would. It is stored as 0..255, and a pixel keeps the larger of
// its old and new coverage. There is a portable form and, where the processor has SSE2, a vector
// form that gives exactly the same bytes (the same operations in the same order); the tests
// compare them.

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KELVANOR_COLUMN_COVERAGE_SSE2 1
#endif

namespace kelvanor::desk::traces {

// The rows of a block.
inline constexpr int kBlockRows = 8;

// A segment where the centre of pixel (x, y) lies at (x, y).
struct CoveringSegment {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float ux = 1.0f;  // the unit direction; (1, 0) for a dot
    float uy = 0.0f;
    float length = 0.0f;
    float half_width = 0.0f;
    // 255 over the distance across the segment in which coverage rises from 0 to 1: a pixel's
    // side seen across the segment from the axis it runs nearer to.
    float levels_per_px = 255.0f;
};

// A pixel whose centre lies on the line's edge is half covered (level 127.5); half a level more
// rounds to the nearest level when truncated.
inline constexpr float kEdgeLevel = 127.5f + 0.5f;

// Raises the rows [start, start + 8) of column x (its pixels from `column`) to their coverage;
// returns those covered at all, as bits (bit k for row start + k).
inline unsigned raise_block_portable(std::uint8_t* column, int x, int start,
                                     const CoveringSegment& s) {
    const float from_x = static_cast<float>(x) - s.x0;
    const float along_x = from_x * s.ux;
    const float across_x = -from_x * s.uy;
    unsigned covered = 0;
    for (int k = 0; k < kBlockRows; ++k) {
        const float from_y = static_cast<float>(start + k) - s.y0;
        const float along = along_x + from_y * s.uy;
        const float across = across_x + from_y * s.ux;
        // Past an end, the distance is to that end.
        const float beyond = std::max(std::max(0.0f - along, along - s.length), 0.0f);
        const float distance = std::sqrt(across * across + beyond * beyond);
        // Clamped as a whole level: compared in floats the compiler branches, and a pixel's
        // coverage is as hard to guess as the line's next turn.
        const float level_at = (s.half_width - distance) * s.levels_per_px + kEdgeLevel;
        const int level = std::clamp(static_cast<int>(level_at), 0, 255);
        covered |= (level > 0 ? 1u : 0u) << k;
        std::uint8_t& pixel = column[start + k];
        pixel = std::max(pixel, static_cast<std::uint8_t>(level));
    }
    return covered;
}

#ifdef KELVANOR_COLUMN_COVERAGE_SSE2

// The levels of four rows, from their distances down the column from the segment's start.
[[gnu::always_inline]] inline __m128i levels_sse2(__m128 from_y, __m128 along_x, __m128 across_x,
                                                  const CoveringSegment& s) {
    const __m128 along = _mm_add_ps(along_x, _mm_mul_ps(from_y, _mm_set1_ps(s.uy)));
    const __m128 across = _mm_add_ps(across_x, _mm_mul_ps(from_y, _mm_set1_ps(s.ux)));
    const __m128 zero = _mm_setzero_ps();
    const __m128 beyond = _mm_max_ps(
        _mm_max_ps(_mm_sub_ps(zero, along), _mm_sub_ps(along, _mm_set1_ps(s.length))), zero);
    const __m128 distance =
        _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(across, across), _mm_mul_ps(beyond, beyond)));
    const __m128 scaled =
        _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(s.half_width), distance), _mm_set1_ps(s.levels_per_px));
    return _mm_cvttps_epi32(_mm_add_ps(scaled, _mm_set1_ps(kEdgeLevel)));
}

[[gnu::always_inline]] inline unsigned raise_block_sse2(std::uint8_t* column, int x, int start,
                                                        const CoveringSegment& s) {
    const float from_x = static_cast<float>(x) - s.x0;
    const __m128 along_x = _mm_set1_ps(from_x * s.ux);
    const __m128 across_x = _mm_set1_ps(-from_x * s.uy);
    const __m128 row = _mm_set1_ps(static_cast<float>(start));
    const __m128 y0 = _mm_set1_ps(s.y0);
    const __m128 low_rows = _mm_add_ps(row, _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
    const __m128 high_rows = _mm_add_ps(row, _mm_setr_ps(4.0f, 5.0f, 6.0f, 7.0f));
    const __m128i low = levels_sse2(_mm_sub_ps(low_rows, y0), along_x, across_x, s);
    const __m128i high = levels_sse2(_mm_sub_ps(high_rows, y0), along_x, across_x, s);
    // Saturating packs clamp the levels to 0..255, as the portable form does.
    const __m128i levels = _mm_packus_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128());
    auto* block = reinterpret_cast<__m128i*>(column + start);  // unaligned loads and stores
    _mm_storel_epi64(block, _mm_max_epu8(_mm_loadl_epi64(block), levels));
    const auto zero_rows =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(levels, _mm_setzero_si128())));
    return ~zero_rows & 0xFFu;
}

#endif

[[gnu::always_inline]] inline unsigned raise_block(std::uint8_t* column, int x, int start,
                                                   const CoveringSegment& s) {
#ifdef KELVANOR_COLUMN_COVERAGE_SSE2
    return raise_block_sse2(column, x, start, s);
#else
    return raise_block_portable(column, x, start, s);
#endif
}

}  // namespace kelvanor::desk::traces
