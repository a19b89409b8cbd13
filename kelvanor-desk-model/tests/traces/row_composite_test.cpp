/*
 * Checks the compositing of tinted coverage masks into an RGBA image by comparing exact bytes.
 * Random masks are blended both by composite_columns and by reference_composite, a plain pixel
 * loop, and the results must be equal. Further tests reuse an image for a second frame and trace a
 * small mask by hand. Masks are stored column by column and images row by row, so the two are
 * indexed differently throughout.
 */
#include "kelvanor-desk-model/traces/row_composite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace kelvanor::desk::traces {
namespace {

// Coverage in a random span of each column, a fifth of it zero.
AlphaMask random_mask(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> row(0, height);
    std::bernoulli_distribution covered(0.8);
    AlphaMask mask;
    mask.width = width;
    mask.height = height;
    // Starts every byte at zero, so rows outside a column's span have no coverage.
    mask.alpha.resize(static_cast<std::size_t>(width) * height);
    for (int x = 0; x < width; ++x) {
        // Draws from 0 to height inclusive, because the end of a span is exclusive and may equal
        // the height; two equal draws give an empty column.
        const int a = row(random);
        const int b = row(random);
        const RowSpan span{std::min(a, b), std::max(a, b)};
        mask.columns.push_back(span);
        for (int y = span.first; y < span.end; ++y)
            mask.alpha[static_cast<std::size_t>(x) * height + y] =
                covered(random) ? static_cast<std::uint8_t>(byte(random)) : 0;
    }
    return mask;
}

// The fill goes into all four bytes of a pixel, alpha included, so 0 makes a fully transparent
// image.
kui::ImageData image_of(int width, int height, std::uint8_t fill) {
    return {.width = width,
            .height = height,
            .rgba = std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, fill),
            .owner = nullptr};
}

std::array<std::uint8_t, 4> pixel_of(const kui::ImageData& image, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

// What a pixel becomes: cleared when it lies in the dirty rows, then each mask's tint over it
// in order, by the blending formula written out.
kui::ImageData reference_composite(kui::ImageData image, std::span<const PlacedMask> masks,
                                   int x_from, RowSpan dirty) {
    // Divides by 255 with rounding to the nearest integer: for v = 200 it gives (328 + 1) >> 8 =
    // 1, where a plain integer division would give 0.
    auto div255 = [](int v) { return (v + 128 + ((v + 128) >> 8)) >> 8; };
    for (int x = x_from; x < image.width; ++x) {
        for (int y = 0; y < image.height; ++y) {
            std::uint8_t* px = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            if (y >= dirty.first && y < dirty.end)
                std::fill(px, px + 4, 0);
            for (const PlacedMask& m : masks) {
                // Turns an image column into a mask column: with an offset of -7, image column 0
                // reads mask column 7.
                const int c = x - m.offset_x;
                if (c < 0 || c >= m.mask->width || y >= m.mask->height)
                    continue;
                const int coverage = m.mask->at(c, y);
                // The tint is premultiplied, so its channels are scaled by coverage alone and the
                // old pixel by what the tint's alpha leaves. An opaque tint at coverage 128 leaves
                // 255 - 128 = 127 parts of the old value.
                const int remaining = 255 - div255(m.tint.full[3] * coverage);
                for (int k = 0; k < 4; ++k)
                    px[k] = static_cast<std::uint8_t>(div255(m.tint.full[k] * coverage) +
                                                      div255(px[k] * remaining));
            }
        }
    }
    return image;
}

// Masks wider than the row, shifted both ways, with translucent colours over each other: every
// pixel is blended as the formula says, and columns before the band are left alone.
TEST(RowComposite, PixelsFollowTheBlendingFormula) {
    // Against an image of 45 by 10, the wide mask at -7 sticks out on both sides, the narrow one
    // covers columns 19 to 41, and the tall one has two rows more than the image.
    const AlphaMask wide = random_mask(61, 10, 1);
    const AlphaMask narrow = random_mask(23, 10, 2);
    const AlphaMask tall = random_mask(40, 12, 3);
    const PlacedMask masks[] = {
        {.mask = &wide,
         .offset_x = -7,
         .tint = tint_of(premultiplied(kui::hsla(0.1f, 0.9f, 0.5f, 1.0f)))},
        {.mask = &narrow,
         .offset_x = 19,
         .tint = tint_of(premultiplied(kui::hsla(0.6f, 0.7f, 0.4f, 0.35f)))},
        {.mask = &tall,
         .offset_x = 5,
         .tint = tint_of(premultiplied(kui::hsla(0.3f, 0.5f, 0.6f, 0.8f)))},
    };
    for (int x_from : {0, 3}) {
        kui::ImageData image = image_of(45, 10, 77);
        // All rows are dirty, so the fill of 77 is cleared from x_from on; with x_from = 3,
        // columns 0 to 2 must keep it.
        const RowSpan dirty{0, 10};
        const kui::ImageData expected = reference_composite(image, masks, x_from, dirty);
        composite_columns(image, masks, x_from, 45, dirty);
        EXPECT_EQ(image.rgba, expected.rgba) << x_from;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < x_from; ++x)
                ASSERT_EQ(pixel_of(image, x, y), (std::array<std::uint8_t, 4>{77, 77, 77, 77}));
    }
}

// A second composite into the same image, told which rows the first covered, leaves nothing of
// the first.
TEST(RowComposite, RecompositingLeavesNothingOfTheLastFrame) {
    const AlphaMask first = random_mask(30, 8, 4);
    const AlphaMask second = random_mask(30, 8, 5);
    const Tint tint = tint_of(premultiplied(kui::hsla(0.5f, 0.5f, 0.5f, 0.9f)));
    const PlacedMask before[] = {{.mask = &first, .offset_x = 2, .tint = tint}};
    const PlacedMask after[] = {{.mask = &second, .offset_x = -3, .tint = tint}};
    kui::ImageData reused = image_of(30, 8, 0);
    // An empty dirty span will do here, as the image starts out all zero.
    composite_columns(reused, before, 0, 30, {});
    // The second mask ends at column 26, so in columns 27 to 29 only the clearing of the rows
    // covered before can remove the first frame.
    composite_columns(reused, after, 0, 30, covered_rows(before, 8));
    kui::ImageData fresh = image_of(30, 8, 0);
    composite_columns(fresh, after, 0, 30, {});
    EXPECT_EQ(reused.rgba, fresh.rgba);
}

// Small enough to follow by hand: each pixel's expected bytes come straight from one coverage
// value.
TEST(RowComposite, OpaqueFullCoverageGivesTheColourAndEmptyRowsClear) {
    // Column by column: each column holds its three rows.
    const AlphaMask mask{.width = 4,
                         .height = 3,
                         .alpha = {0, 255, 0, 0, 128, 0, 0, 0, 0, 0, 255, 0},
                         .columns = {{1, 2}, {1, 2}, {}, {1, 2}}};
    const Tint red = tint_of(premultiplied(kui::hsla(0.0f, 1.0f, 0.5f, 1.0f)));
    ASSERT_EQ(red.full, (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    const PlacedMask placed[] = {{.mask = &mask, .offset_x = 0, .tint = red}};
    kui::ImageData image = image_of(4, 3, 9);
    composite_columns(image, placed, 0, 4, RowSpan{0, 3});
    EXPECT_EQ(pixel_of(image, 0, 1), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    // Coverage 128 over a cleared pixel: 255 * 128 / 255 = 128 for red and for alpha.
    EXPECT_EQ(pixel_of(image, 1, 1), (std::array<std::uint8_t, 4>{128, 0, 0, 128}));
    // Column 2 has an empty span, yet the old 9s must go, since clearing follows the dirty rows
    // and not the mask's spans.
    EXPECT_EQ(pixel_of(image, 2, 1), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixel_of(image, 3, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}))
        << "what the image held is cleared first";
    EXPECT_EQ(pixel_of(image, 3, 2), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    // The covered rows are the half-open range 1 to 2, just the middle row; the empty column
    // doesn't widen it.
    EXPECT_EQ(covered_rows(placed, 3).first, 1);
    EXPECT_EQ(covered_rows(placed, 3).end, 2);
}

}  // namespace
}  // namespace kelvanor::desk::traces
