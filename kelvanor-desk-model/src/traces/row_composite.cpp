#include "kelvanor-desk-model/traces/row_composite.hpp"

#include <algorithm>
#include <cstring>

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

// One image column: each mask's rows in order. Most pixels are still clear when a mask reaches
// them, and there the pixel is the tint's value at its coverage; elsewhere the tint is blended
// over what the pixel holds.
void composite_column(kui::ImageData& row, std::span<const PlacedMask> masks, int x) {
    const std::size_t stride = static_cast<std::size_t>(row.width) * kChannels;
    std::uint8_t* column = row.rgba.data() + static_cast<std::size_t>(x) * kChannels;
    for (const PlacedMask& placed : masks) {
        const RowSpan rows = span_under(placed, x, row.height);
        const std::uint8_t* coverage = rows.empty() ? nullptr : column_coverage(placed, x);
        for (int y = rows.first; y < rows.end; ++y) {
            const std::uint32_t m = coverage[y];
            if (m == 0)
                continue;
            std::uint8_t* pixel = column + static_cast<std::size_t>(y) * stride;
            std::uint32_t held;
            std::memcpy(&held, pixel, kChannels);
            if (held == 0)
                std::memcpy(pixel, &placed.tint.over_clear[m], kChannels);
            else
                blend_pixel(pixel, placed.tint, m);
        }
    }
}

}  // namespace

Premultiplied premultiplied(kui::Hsla colour) {
    const kui::Rgba rgba = kui::to_rgba(colour);
    const float alpha = std::clamp(rgba.a, 0.0f, 1.0f);
    auto level = [&](float c) {
        return static_cast<std::uint8_t>(std::clamp(c, 0.0f, 1.0f) * alpha * 255.0f + 0.5f);
    };
    return {level(rgba.r), level(rgba.g), level(rgba.b),
            static_cast<std::uint8_t>(alpha * 255.0f + 0.5f)};
}

Tint tint_of(Premultiplied full) {
    Tint tint{.full = full};
    for (std::uint32_t m = 0; m < 256; ++m) {
        std::uint8_t pixel[kChannels] = {0, 0, 0, 0};
        blend_pixel(pixel, tint, m);
        std::memcpy(&tint.over_clear[m], pixel, kChannels);
    }
    return tint;
}

RowSpan covered_rows(std::span<const PlacedMask> masks, int height) {
    RowSpan rows;
    for (const PlacedMask& placed : masks) {
        const RowSpan covered = covered_rows(*placed.mask);
        rows.add(RowSpan{std::max(covered.first, 0), std::min(covered.end, height)});
    }
    return rows;
}

void composite_columns(kui::ImageData& row, std::span<const PlacedMask> masks, int x_from, int x_to,
                       RowSpan dirty) {
    const int first = std::max(0, x_from);
    const int last = std::min(x_to, row.width);
    if (first >= last)
        return;
    const std::size_t stride = static_cast<std::size_t>(row.width) * kChannels;
    const std::size_t bytes = static_cast<std::size_t>(last - first) * kChannels;
    for (int y = std::max(dirty.first, 0); y < std::min(dirty.end, row.height); ++y)
        std::memset(row.rgba.data() + static_cast<std::size_t>(y) * stride +
                        static_cast<std::size_t>(first) * kChannels,
                    0, bytes);
    for (int x = first; x < last; ++x)
        composite_column(row, masks, x);
}

}  // namespace kelvanor::desk::traces
