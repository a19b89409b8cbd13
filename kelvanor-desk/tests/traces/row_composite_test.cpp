/*
 * Checks the row compositor in two ways: its default form against the portable one, byte for byte
 * on random masks, and its exact output on a tiny mask worked out by hand. In both, tinted masks
 * are placed at a horizontal offset and blended into a band of rows of an image. The image is
 * first filled with a known byte, which shows whether a row was cleared, blended or left alone.
 */
#include "traces/row_composite.hpp"

#include <gtest/gtest.h>

#include <random>

namespace kelvanor::desk::traces {
namespace {

// Coverage is random in every row, also in those outside first_row to end_row (exclusive), so the
// two forms must agree on the range as well. With a height of 9 the range is rows 2 to 7.
AlphaMask random_mask(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::bernoulli_distribution covered(0.2);
    AlphaMask mask{
        .width = width, .height = height, .alpha = {}, .first_row = 2, .end_row = height - 1};
    mask.alpha.resize(static_cast<std::size_t>(width) * height);
    // About one pixel in five gets a random coverage and the rest stay 0, which mixes gaps with
    // partly covered pixels.
    for (auto& a : mask.alpha)
        a = covered(random) ? static_cast<std::uint8_t>(byte(random)) : 0;
    return mask;
}

kui::ImageData image_of(int width, int height, std::uint8_t fill) {
    return {.width = width,
            .height = height,
            .rgba = std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, fill)};
}

// Masks wider than the row, shifted both ways, with translucent colours over each other: the
// vector form blends every pixel exactly as the portable one.
TEST(RowComposite, VectorAndPortableFormsAgree) {
    // In the 45 px row, the wide mask at -7 spans columns -7 to 53 and is cut on both sides, the
    // narrow one at 19 covers 19 to 41, and the tall one at 5 ends exactly on column 44.
    const AlphaMask wide = random_mask(61, 9, 1);
    const AlphaMask narrow = random_mask(23, 9, 2);
    const AlphaMask tall = random_mask(40, 12, 3);
    const PlacedMask masks[] = {
        {.mask = &wide, .offset_x = -7, .tint = tint_of(kui::hsla(0.1f, 0.9f, 0.5f, 1.0f))},
        {.mask = &narrow, .offset_x = 19, .tint = tint_of(kui::hsla(0.6f, 0.7f, 0.4f, 0.35f))},
        {.mask = &tall, .offset_x = 5, .tint = tint_of(kui::hsla(0.3f, 0.5f, 0.6f, 0.8f))},
    };
    // A band from row 3 starts inside the masks' range, which begins at row 2.
    for (int y_from : {0, 3}) {
        kui::ImageData fast = image_of(45, 10, 77);
        kui::ImageData plain = image_of(45, 10, 77);
        composite_rows(fast, masks, y_from, 10);
        composite_rows_portable(plain, masks, y_from, 10);
        EXPECT_EQ(fast.rgba, plain.rgba) << y_from;
        // Rows before the band are left alone.
        for (int i = 0; i < y_from * 45 * 4; ++i)
            ASSERT_EQ(fast.rgba[i], 77);
    }
}

TEST(RowComposite, OpaqueFullCoverageGivesTheColourAndEmptyRowsClear) {
    const AlphaMask mask{.width = 4,
                         .height = 3,
                         .alpha = {0, 0, 0, 0, 255, 128, 0, 255, 0, 0, 0, 0},
                         .first_row = 1,
                         .end_row = 2};
    const Tint red = tint_of(kui::hsla(0.0f, 1.0f, 0.5f, 1.0f));
    ASSERT_EQ(red.full, (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    const PlacedMask placed[] = {{.mask = &mask, .offset_x = 0, .tint = red}};
    kui::ImageData image = image_of(4, 3, 9);
    composite_rows(image, placed, 0, 3);
    const auto pixel = [&](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * 4 + x) * 4;
        return std::array<std::uint8_t, 4>{image.rgba[at], image.rgba[at + 1], image.rgba[at + 2],
                                           image.rgba[at + 3]};
    };
    EXPECT_EQ(pixel(0, 1), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    // Colours are premultiplied: coverage 128 of opaque red over a cleared pixel gives 128 in red
    // and in alpha alike.
    EXPECT_EQ(pixel(1, 1), (std::array<std::uint8_t, 4>{128, 0, 0, 128}));
    EXPECT_EQ(pixel(2, 1), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(3, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0})) << "rows are cleared first";
    EXPECT_EQ(pixel(3, 2), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace kelvanor::desk::traces
