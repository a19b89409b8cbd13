#include "traces/row_composite.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KELVANOR_COMPOSITE_SSE2 1
#endif

namespace kelvanor::desk::traces {
namespace {

constexpr std::size_t kChannels = 4;
constexpr std::size_t kAlpha = 3;

// x / 255, rounded, for x up to 255 * 255.
std::uint32_t div255(std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// One pixel: the tint at coverage m over what the pixel holds. Coverage 0 leaves the pixel as
// it is, since p * 255 / 255 rounds back to p.
void blend_pixel(std::uint8_t* px, const Tint& tint, std::uint32_t m) {
    const std::uint32_t remaining = 255 - div255(tint.full[kAlpha] * m);
    for (std::size_t c = 0; c < kChannels; ++c)
        px[c] = static_cast<std::uint8_t>(div255(tint.full[c] * m) + div255(px[c] * remaining));
}

void blend_span_portable(std::uint8_t* out, const std::uint8_t* coverage, int count,
                         const Tint& tint) {
    for (int x = 0; x < count; ++x)
        if (coverage[x] != 0)
            blend_pixel(out + static_cast<std::size_t>(x) * kChannels, tint, coverage[x]);
}

#ifdef KELVANOR_COMPOSITE_SSE2

// div255 on eight 16-bit lanes: every step stays below 2^16 for x up to 255 * 255.
__m128i div255_epu16(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Two pixels as 16-bit channels, with their coverage repeated over each pixel's four lanes.
__m128i blend_pair(__m128i pixels, __m128i coverage, __m128i full) {
    const __m128i source = div255_epu16(_mm_mullo_epi16(full, coverage));
    // Each pixel's source alpha over its four lanes.
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, 0xFF), 0xFF);
    const __m128i remaining = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    return _mm_add_epi16(source, div255_epu16(_mm_mullo_epi16(pixels, remaining)));
}

// Four pixels at `out` under the four coverage bytes at `coverage`.
inline void blend_four(std::uint8_t* out, const std::uint8_t* coverage, __m128i full) {
    const __m128i zero = _mm_setzero_si128();
    std::int32_t bytes;
    std::memcpy(&bytes, coverage, sizeof bytes);
    const __m128i m16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
    const __m128i m_pairs = _mm_unpacklo_epi16(m16, m16);  // m0 m0 m1 m1 m2 m2 m3 m3
    const __m128i m01 = _mm_unpacklo_epi32(m_pairs, m_pairs);
    const __m128i m23 = _mm_unpackhi_epi32(m_pairs, m_pairs);
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    const __m128i low = blend_pair(_mm_unpacklo_epi8(pixels, zero), m01, full);
    const __m128i high = blend_pair(_mm_unpackhi_epi8(pixels, zero), m23, full);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
}

// Sixteen coverage bytes are tested at once: most of a trace's mask is empty.
void blend_span(std::uint8_t* out, const std::uint8_t* coverage, int count, const Tint& tint) {
    const auto& f = tint.full;
    const __m128i full = _mm_setr_epi16(f[0], f[1], f[2], f[3], f[0], f[1], f[2], f[3]);
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + x));
        const int covered = ~_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)) & 0xFFFF;
        for (int group = 0; group < 4; ++group)
            if ((covered >> (4 * group)) & 0xF)
                blend_four(out + static_cast<std::size_t>(x + 4 * group) * kChannels,
                           coverage + x + 4 * group, full);
    }
    for (; x + 4 <= count; x += 4) {
        std::uint32_t bytes;
        std::memcpy(&bytes, coverage + x, sizeof bytes);
        if (bytes != 0)
            blend_four(out + static_cast<std::size_t>(x) * kChannels, coverage + x, full);
    }
    blend_span_portable(out + static_cast<std::size_t>(x) * kChannels, coverage + x, count - x,
                        tint);
}

#else

void blend_span(std::uint8_t* out, const std::uint8_t* coverage, int count, const Tint& tint) {
    blend_span_portable(out, coverage, count, tint);
}

#endif

using BlendSpan = void (*)(std::uint8_t*, const std::uint8_t*, int, const Tint&);

// The rows of the mask's column under image column x, within the image's height.
RowSpan span_under(const PlacedMask& placed, int x, int height) {
    const AlphaMask& mask = *placed.mask;
    const int column = x - placed.offset_x;
    if (column < 0 || column >= mask.width ||
        static_cast<std::size_t>(column) >= mask.columns.size())
        return {};
    const RowSpan span = mask.columns[static_cast<std::size_t>(column)];
    const int first = std::max(span.first, 0);
    const int end = std::min({span.end, mask.height, height});
    return first < end ? RowSpan{first, end} : RowSpan{};
}

const std::uint8_t* column_coverage(const PlacedMask& placed, int x) {
    return placed.mask->alpha.data() +
           static_cast<std::size_t>(x - placed.offset_x) * placed.mask->height;
}

// The rows of a mask that no earlier mask of the column reached: the scratch is clear there,
// so each pixel is the tint's value at its coverage.
void blend_over_clear(std::uint8_t* scratch, const std::uint8_t* coverage, RowSpan rows,
                      const Tint& tint) {
    for (int y = rows.first; y < rows.end; ++y)
        if (coverage[y] != 0)
            std::memcpy(scratch + static_cast<std::size_t>(y) * kChannels,
                        &tint.over_clear[coverage[y]], kChannels);
}

// Each column is composited in a scratch column of pixels side by side, where the masks blend
// as contiguous runs, and then written into the image: every pixel it held before is cleared
// and every pixel the masks cover set, one store each.
void composite_column(kui::ImageData& row, std::span<const PlacedMask> masks, int x, RowSpan& held,
                      std::vector<std::uint8_t>& scratch, BlendSpan blend) {
    RowSpan covered;
    for (const PlacedMask& placed : masks)
        covered.add(span_under(placed, x, row.height));
    const std::size_t stride = static_cast<std::size_t>(row.width) * kChannels;
    std::uint8_t* column = row.rgba.data() + static_cast<std::size_t>(x) * kChannels;
    const RowSpan old{std::clamp(held.first, 0, row.height), std::clamp(held.end, 0, row.height)};
    for (int y = old.first; y < old.end; ++y)
        if (y < covered.first || y >= covered.end)
            std::memset(column + static_cast<std::size_t>(y) * stride, 0, kChannels);
    held = covered;
    if (covered.empty())
        return;
    std::uint8_t* pixels = scratch.data() + static_cast<std::size_t>(covered.first) * kChannels;
    std::memset(pixels, 0, static_cast<std::size_t>(covered.end - covered.first) * kChannels);
    RowSpan written;
    for (const PlacedMask& placed : masks) {
        const RowSpan rows = span_under(placed, x, row.height);
        if (rows.empty())
            continue;
        const bool over_clear = rows.end <= written.first || rows.first >= written.end;
        written.add(rows);
        if (over_clear) {
            blend_over_clear(scratch.data(), column_coverage(placed, x), rows, placed.tint);
            continue;
        }
        // Whole groups of four: the column's bytes beyond its span are zero, and zero coverage
        // leaves a pixel as it is (the scratch rows outside `covered` are never written out).
        const int first = rows.first & ~3;
        const int end = std::min((rows.end + 3) & ~3, std::min(placed.mask->height, row.height));
        const std::uint8_t* coverage = column_coverage(placed, x) + first;
        blend(scratch.data() + static_cast<std::size_t>(first) * kChannels, coverage, end - first,
              placed.tint);
    }
    for (int y = covered.first; y < covered.end; ++y)
        std::memcpy(column + static_cast<std::size_t>(y) * stride,
                    scratch.data() + static_cast<std::size_t>(y) * kChannels, kChannels);
}

void composite_with(kui::ImageData& row, std::span<const PlacedMask> masks, int x_from, int x_to,
                    std::span<RowSpan> painted, BlendSpan blend) {
    thread_local std::vector<std::uint8_t> scratch;
    scratch.resize(static_cast<std::size_t>(row.height) * kChannels);
    const int last = std::min({x_to, row.width, static_cast<int>(painted.size())});
    for (int x = std::max(0, x_from); x < last; ++x)
        composite_column(row, masks, x, painted[static_cast<std::size_t>(x)], scratch, blend);
}

}  // namespace

Tint tint_of(kui::Hsla colour) {
    const kui::Rgba rgba = kui::to_rgba(colour);
    const float alpha = std::clamp(rgba.a, 0.0f, 1.0f);
    auto level = [&](float c) {
        return static_cast<std::uint8_t>(std::clamp(c, 0.0f, 1.0f) * alpha * 255.0f + 0.5f);
    };
    Tint tint{.full = {level(rgba.r), level(rgba.g), level(rgba.b),
                       static_cast<std::uint8_t>(alpha * 255.0f + 0.5f)}};
    for (std::uint32_t m = 0; m < 256; ++m) {
        std::uint8_t pixel[kChannels] = {0, 0, 0, 0};
        blend_pixel(pixel, tint, m);
        std::memcpy(&tint.over_clear[m], pixel, kChannels);
    }
    return tint;
}

void composite_columns(kui::ImageData& row, std::span<const PlacedMask> masks, int x_from, int x_to,
                       std::span<RowSpan> painted) {
    composite_with(row, masks, x_from, x_to, painted, blend_span);
}

void composite_columns_portable(kui::ImageData& row, std::span<const PlacedMask> masks, int x_from,
                                int x_to, std::span<RowSpan> painted) {
    composite_with(row, masks, x_from, x_to, painted, blend_span_portable);
}

}  // namespace kelvanor::desk::traces
