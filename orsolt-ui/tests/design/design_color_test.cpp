/*
 * Checks how colour texts become Hsla values: hex forms, token names with an optional opacity in
 * percent, and the lookup in one given token set. The parser hands failures back as messages,
 * which are compared word for word, while a bad text inside a token set or an embedded colour ends
 * the process and needs death tests. Nothing here sets the colour vision mode, so names are
 * expected to give the standard colours.
 */
#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/token_sets.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orsolt::ui::design {
namespace {

struct HexCase {
    const char* text;
    kui::Hsla expected;
};

// The tolerance covers expected values written to four decimals. Hue is a fraction of a turn and
// is compared as a plain number, so hues just below 1 and just above 0 count as far apart.
void expect_near(kui::Hsla got, kui::Hsla want, const char* text) {
    EXPECT_NEAR(got.h, want.h, 1e-4) << text;
    EXPECT_NEAR(got.s, want.s, 1e-4) << text;
    EXPECT_NEAR(got.l, want.l, 1e-4) << text;
    EXPECT_NEAR(got.a, want.a, 1e-4) << text;
}

// Short forms double each digit: #f80 is #ff8800, whose green of 136/255 gives a hue of 0.5333 / 6
// = 0.0889. Greys have hue and saturation 0. A trailing space is accepted, but a leading one makes
// the text a colour name.
TEST(DesignColor, HexFormsTurnIntoHsla) {
    const HexCase cases[] = {
        {"#FFF", {0, 0, 1, 1}},
        {"#fff", {0, 0, 1, 1}},
        {"#ffffff", {0, 0, 1, 1}},
        {"#ffff", {0, 0, 1, 1}},
        {"#ffffff80", {0, 0, 1, 128.f / 255}},
        {"#ff0000", {0, 1, 0.5f, 1}},
        {"#00ff00", {1.f / 3, 1, 0.5f, 1}},
        {"#0000ff", {2.f / 3, 1, 0.5f, 1}},
        {"#ff00ff", {5.f / 6, 1, 0.5f, 1}},
        {"#808080", {0, 0, 128.f / 255, 1}},
        {"#f80", {0.0888889f, 1, 0.5f, 1}},
        {"#ffffff ", {0, 0, 1, 1}},
        // Design values: accent, primary, panel, danger (its hue wraps just below a full turn).
        {"#E57200", {0.0830f, 1, 0.4490f, 1}},
        {"#4C82EE", {0.6111f, 0.8265f, 0.6157f, 1}},
        {"#181818", {0, 0, 0.0941f, 1}},
        {"#E8606E", {0.9828f, 0.7473f, 0.6431f, 1}},
        {"#6CC4FF", {0.5669f, 1, 0.7118f, 1}},
        {"#73737366", {0, 0, 0.4510f, 0.4f}},
    };
    for (const auto& c : cases) {
        auto color = parse_design_color(c.text);
        ASSERT_TRUE(color) << c.text << ": " << color.error();
        expect_near(*color, c.expected, c.text);
    }
    EXPECT_EQ(parse_design_color("#f80").value(), parse_design_color("#ff8800").value());
}

struct ErrorCase {
    std::string text;
    std::string message;
};

// The length is judged before the digits and is counted in bytes: #fffff fails by its length, #ggg
// by its digits. Hex texts take no opacity, so the slash in #ff0000/50 only makes them too long.
// An opacity of nan parses as a number and is then refused by the range.
TEST(DesignColor, BadTextsFailWithTheirMessages) {
    const std::string shape = "'. Expected #rgb, #rgba, #rrggbb, or #rrggbbaa";
    const ErrorCase cases[] = {
        {"#fffff", "invalid RGBA hex color: '#fffff" + shape},
        {"#ff0000/50", "invalid RGBA hex color: '#ff0000/50" + shape},
        {"#", "invalid RGBA hex color: '#" + shape},
        {"#ggg", "invalid digit found in string"},
        {"#12345z", "invalid digit found in string"},
        {" #ffffff", "Unknown design color:  #ffffff"},
        {"", "Unknown design color: "},
        {"Panel", "Unknown design color: Panel"},
        {"panel/101", "Color opacity must be 0..100"},
        {"panel/-1", "Color opacity must be 0..100"},
        {"panel/nan", "Color opacity must be 0..100"},
        {"panel/", "cannot parse float from empty string"},
        {"panel/x", "invalid float literal"},
        {"panel/5 ", "invalid float literal"},
        // A two-byte character whose bytes straddle the red and green digits of the long form.
        {"#a\xc3\xa9"
         "bbb",
         "invalid unicode characters in color: r component of #rrggbb/#rrggbbaa for value: "
         "'#a\xc3\xa9"
         "bbb'"},
        {"#ab\xc3\xa9",
         "invalid unicode characters in color: b component of #rgb/#rgba for value: '#ab\xc3\xa9'"},
    };
    for (const auto& c : cases) {
        auto color = parse_design_color(c.text);
        ASSERT_FALSE(color) << c.text;
        EXPECT_EQ(color.error(), c.message) << c.text;
    }
}

// Opacity runs from 0 to 100 inclusive and ends up as alpha, so 50 gives 0.5. The colour
// transparent stays at alpha 0 even with /50.
TEST(DesignColor, NamesResolveInTheActiveModeWithOpacity) {
    auto panel = parse_design_color("panel").value();
    expect_near(panel, {0, 0, 0.0941f, 1}, "panel");
    EXPECT_FLOAT_EQ(parse_design_color("panel/50")->a, 0.5f);
    EXPECT_FLOAT_EQ(parse_design_color("panel/0")->a, 0.f);
    EXPECT_EQ(parse_design_color("panel/100").value(), panel);
    EXPECT_EQ(parse_design_color("black").value(), (kui::Hsla{0, 0, 0, 1}));
    EXPECT_EQ(parse_design_color("white/50").value(), (kui::Hsla{0, 0, 1, 0.5f}));
    EXPECT_EQ(parse_design_color("transparent/50").value(), (kui::Hsla{0, 0, 0, 0}));
    EXPECT_EQ(parse_design_color("success").value(), parse_design_color("#2EE880").value());
}

// This lookup is narrower than the parser: black is refused here although parse_design_color knows
// it, while transparent is accepted. Names are case-sensitive.
TEST(DesignColor, TokenSetColorKnowsOnlyTheFortyTwoMembers) {
    const DesignTokens& set = design_tokens();
    EXPECT_EQ(token_set_color(set, "transparent"), (kui::Hsla{0, 0, 0, 0}));
    EXPECT_EQ(token_set_color(set, "accent"), parse_design_color("#E57200").value());
    EXPECT_FALSE(token_set_color(set, "black"));
    EXPECT_FALSE(token_set_color(set, "Panel"));
}

TEST(DesignColorDeathTest, EmbeddedColorsStopOnBadText) {
    EXPECT_DEATH(embedded_design_color("#12"), "valid embedded design color");
    DesignTokens set = design_tokens();
    // The lookup below dies only if slot 0 holds the text of file_best, so this rests on the order
    // of the colour list. The set is a copy, which leaves the shared one as it was.
    set.colors.texts[0] = "nonsense";
    EXPECT_DEATH(token_set_color(set, "file_best"), "valid embedded design color");
}

}  // namespace
}  // namespace orsolt::ui::design
