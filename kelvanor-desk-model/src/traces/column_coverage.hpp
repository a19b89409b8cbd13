#pragma once
// The inner loop of the narrow lines' rasteriser: a block of rows of one column (eight, or four
// for a segment that is about flat) raised to their coverage by one segment of a line, with its
// round ends. A pixel's coverage rises from 0 to 1 as its centre's distance to the segment falls
// through half the line's width, over one pixel down the column for a segment flatter than a
// diagonal (along the row for a steeper one): so each column of a line takes as much coverage
// as the line is high in it, as the shares of its pixels' squares inside the line would. It is
// stored as 0..255, and a pixel keeps the larger of its old and new coverage. There is a
// portable form and, where the processor has SSE2, a vector form that gives exactly the same
// bytes (the same operations in the same order); the tests compare them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KELVANOR_COLUMN_COVERAGE_SSE2 1
#endif

namespace kelvanor::desk::traces {

// The rows of a block, and of a short one.
inline constexpr int kBlockRows = 8;
inline constexpr int kShortBlockRows = 4;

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

// One segment's coverage, a block of rows of a column at a time.
class ColumnCoverage {
  public:
    explicit ColumnCoverage(const CoveringSegment& segment);

    // Raises the rows [start, start + Rows) of column x (its pixels from `column`) to their
    // coverage; returns those covered at all, as bits (bit k for row start + k).
    template <int Rows>
    unsigned raise(std::uint8_t* column, int x, int start) const;
    template <int Rows>
    unsigned raise_portable(std::uint8_t* column, int x, int start) const;
#ifdef KELVANOR_COLUMN_COVERAGE_SSE2
    template <int Rows>
    unsigned raise_sse2(std::uint8_t* column, int x, int start) const;
#endif

  private:
    CoveringSegment s_;
#ifdef KELVANOR_COLUMN_COVERAGE_SSE2
    // The same numbers in every lane, and the steps across and along the segment from a block's
    // first row to its rows, four by four.
    __m128 length_;
    __m128 half_width_;
    __m128 levels_per_px_;
    __m128 across_low_, across_high_;
    __m128 along_low_, along_high_;
#endif
};

inline ColumnCoverage::ColumnCoverage(const CoveringSegment& segment) : s_(segment) {
#ifdef KELVANOR_COLUMN_COVERAGE_SSE2
    length_ = _mm_set1_ps(s_.length);
    half_width_ = _mm_set1_ps(s_.half_width);
    levels_per_px_ = _mm_set1_ps(s_.levels_per_px);
    const __m128 low_rows = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    const __m128 high_rows = _mm_setr_ps(4.0f, 5.0f, 6.0f, 7.0f);
    across_low_ = _mm_mul_ps(low_rows, _mm_set1_ps(s_.ux));
    across_high_ = _mm_mul_ps(high_rows, _mm_set1_ps(s_.ux));
    along_low_ = _mm_mul_ps(low_rows, _mm_set1_ps(s_.uy));
    along_high_ = _mm_mul_ps(high_rows, _mm_set1_ps(s_.uy));
#endif
}

template <int Rows>
unsigned ColumnCoverage::raise_portable(std::uint8_t* column, int x, int start) const {
    static_assert(Rows == kBlockRows || Rows == kShortBlockRows);
    // From the segment's start to the block's first pixel, across and along the segment.
    const float from_x = static_cast<float>(x) - s_.x0;
    const float from_y = static_cast<float>(start) - s_.y0;
    const float across_first = from_y * s_.ux - from_x * s_.uy;
    const float along_first = from_x * s_.ux + from_y * s_.uy;
    unsigned covered = 0;
    for (int k = 0; k < Rows; ++k) {
        // The first row's distances and the steps to row k, as the vector form adds them.
        const float across = across_first + static_cast<float>(k) * s_.ux;
        const float along = along_first + static_cast<float>(k) * s_.uy;
        // Past an end, the distance is to that end.
        const float beyond = std::max(std::max(0.0f - along, along - s_.length), 0.0f);
        const float distance = std::sqrt(across * across + beyond * beyond);
        // Clamped as a whole level: compared in floats the compiler branches, and a pixel's
        // coverage is as hard to guess as the line's next turn.
        const float level_at = (s_.half_width - distance) * s_.levels_per_px + kEdgeLevel;
        const int level = std::clamp(static_cast<int>(level_at), 0, 255);
        covered |= (level > 0 ? 1u : 0u) << k;
        std::uint8_t& pixel = column[start + k];
        pixel = std::max(pixel, static_cast<std::uint8_t>(level));
    }
    return covered;
}

#ifdef KELVANOR_COLUMN_COVERAGE_SSE2

namespace column_coverage_sse2 {

// The levels of four rows, from their distances across and along the segment.
inline __m128i levels(__m128 across, __m128 along, __m128 length, __m128 half_width,
                      __m128 levels_per_px) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 beyond =
        _mm_max_ps(_mm_max_ps(_mm_sub_ps(zero, along), _mm_sub_ps(along, length)), zero);
    const __m128 distance =
        _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(across, across), _mm_mul_ps(beyond, beyond)));
    const __m128 scaled = _mm_mul_ps(_mm_sub_ps(half_width, distance), levels_per_px);
    return _mm_cvttps_epi32(_mm_add_ps(scaled, _mm_set1_ps(kEdgeLevel)));
}

}  // namespace column_coverage_sse2

template <int Rows>
inline unsigned ColumnCoverage::raise_sse2(std::uint8_t* column, int x, int start) const {
    static_assert(Rows == kBlockRows || Rows == kShortBlockRows);
    const float from_x = static_cast<float>(x) - s_.x0;
    const float from_y = static_cast<float>(start) - s_.y0;
    const __m128 across_first = _mm_set1_ps(from_y * s_.ux - from_x * s_.uy);
    const __m128 along_first = _mm_set1_ps(from_x * s_.ux + from_y * s_.uy);
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = column_coverage_sse2::levels(_mm_add_ps(across_first, across_low_),
                                                     _mm_add_ps(along_first, along_low_), length_,
                                                     half_width_, levels_per_px_);
    __m128i high = zero;
    if constexpr (Rows == kBlockRows)
        high = column_coverage_sse2::levels(_mm_add_ps(across_first, across_high_),
                                            _mm_add_ps(along_first, along_high_), length_,
                                            half_width_, levels_per_px_);
    // Saturating packs clamp the levels to 0..255, as the portable form does.
    const __m128i levels = _mm_packus_epi16(_mm_packs_epi32(low, high), zero);
    const auto zero_rows = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(levels, zero)));
    // Unaligned loads and stores of the block's bytes.
    std::uint8_t* block = column + start;
    if constexpr (Rows == kBlockRows) {
        auto* bytes = reinterpret_cast<__m128i*>(block);
        _mm_storel_epi64(bytes, _mm_max_epu8(_mm_loadl_epi64(bytes), levels));
    } else {
        std::int32_t bytes = 0;
        std::memcpy(&bytes, block, sizeof bytes);
        bytes = _mm_cvtsi128_si32(_mm_max_epu8(_mm_cvtsi32_si128(bytes), levels));
        std::memcpy(block, &bytes, sizeof bytes);
    }
    return ~zero_rows & ((1u << Rows) - 1u);
}

#endif

template <int Rows>
inline unsigned ColumnCoverage::raise(std::uint8_t* column, int x, int start) const {
#ifdef KELVANOR_COLUMN_COVERAGE_SSE2
    return raise_sse2<Rows>(column, x, start);
#else
    return raise_portable<Rows>(column, x, start);
#endif
}

}  // namespace kelvanor::desk::traces
