/*
 * Checks the colour conversions between Rgba and Hsla, the hex constructor, opacity and blending.
 * Hue is a fraction of a full turn, so pure green sits at 1/3, and computed channels are compared
 * with a small tolerance.
 */
#include <gtest/gtest.h>

#include "ui-framework/color.hpp"

using namespace kui;

TEST(Color, RgbToHslaFollowsTheStandardRule) {
    struct Case {
        Rgba in;
        Hsla out;
    };
    const Case cases[] = {
        {{0, 0, 0, 1}, {0, 0, 0, 1}},
        {{1, 1, 1, 1}, {0, 0, 1, 1}},
        {{1, 0, 0, 1}, {0, 1, 0.5f, 1}},
        {{0, 1, 0, 1}, {1.f / 3, 1, 0.5f, 1}},
        {{0, 0, 1, 0.5f}, {2.f / 3, 1, 0.5f, 0.5f}},
        // Red is the largest channel and green < blue: the modulo's negative remainder is raised.
        {{1, 0, 0.5f, 1}, {(-0.5f + 6) / 6, 1, 0.5f, 1}},
        // Lightness above one half uses d / (2 - 2l).
        {{1, 0.8f, 0.8f, 1}, {0, 0.2f / (2 - 2 * 0.9f), 0.9f, 1}},
    };
    for (const auto& c : cases) {
        Hsla h = to_hsla(c.in);
        EXPECT_NEAR(h.h, c.out.h, 1e-6);
        EXPECT_NEAR(h.s, c.out.s, 1e-5);
        EXPECT_NEAR(h.l, c.out.l, 1e-6);
        EXPECT_EQ(h.a, c.out.a);
    }
}

TEST(Color, HexConstructorsAndRoundTrip) {
    Hsla grey = rgb(0x737373);
    EXPECT_EQ(grey.a, 1);
    EXPECT_EQ(grey.s, 0);
    // The tolerance of 0.01 is far below the half step that would round a byte to its neighbour.
    // The greys have no hue and so try the zero saturation path.
    for (std::uint32_t hex : {0x2f6fedu, 0xd64545u, 0x1f9d55u, 0x000000u, 0xffffffu, 0x7d7d7du}) {
        Rgba back = to_rgba(rgb(hex));
        EXPECT_NEAR(back.r * 255, (hex >> 16) & 0xff, 0.01) << std::hex << hex;
        EXPECT_NEAR(back.g * 255, (hex >> 8) & 0xff, 0.01) << std::hex << hex;
        EXPECT_NEAR(back.b * 255, hex & 0xff, 0.01) << std::hex << hex;
    }
}

TEST(Color, OpacityMultipliesAlphaAndClamps) {
    EXPECT_FLOAT_EQ(hsla(0.1f, 0.2f, 0.3f, 0.8f).opacity(0.5f).a, 0.4f);
    // 0.8 * 2 = 1.6 is cut to 1.
    EXPECT_FLOAT_EQ(hsla(0, 0, 0, 0.8f).opacity(2).a, 1);
    EXPECT_EQ(transparent_black(), (Hsla{0, 0, 0, 0}));
}

TEST(Color, BlendComposesSourceOver) {
    Hsla half_red = to_hsla({1, 0, 0, 0.5f});
    Rgba out = to_rgba(blend(white(), half_red));
    // Over opaque white, red is 1 * 0.5 + 1 * 0.5 = 1 and green is 0 * 0.5 + 1 * 0.5 = 0.5.
    EXPECT_NEAR(out.r, 1, 1e-5);
    EXPECT_NEAR(out.g, 0.5, 1e-5);
    EXPECT_NEAR(out.a, 1, 1e-6);
}
