// Picture bytes are told apart as SVG or raster data by their first 256 bytes, and SVG data is
// drawn as vectors at the size asked for.

#include "ui-framework/svg_data.hpp"
#include "ui-framework/img.hpp"

#include "support/test_app.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kui {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// Every row goes through is_svg_data on its own, so a row is a rule of detection: leading white
// space may come before the tag, the tag must be whole, and anything else in front of it, even
// valid text, means the data is not SVG.
TEST(SvgData, OnlyUtf8TextOpeningWithAnSvgOrXmlTagIsSvg) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool svg;
    };
    // 255 spaces fill indexes 0 to 254, so 0xC3 is the last byte inside the first 256 and 0xA9 at
    // index 256 is the first one outside. Changing the count moves the cut off the middle of the
    // character.
    std::string cut_character(255, ' ');
    cut_character += "\xC3";  // the first byte of a two-byte character, its second past 256
    cut_character += "\xA9<svg>";
    std::string long_text = std::string(300, ' ');
    const Case cases[] = {
        {"svg start tag after two spaces", bytes_of("  <svg xmlns=\"x\"/>"), true},
        {"xml declaration", bytes_of("<?xml version=\"1.0\"?><svg/>"), true},
        {"white space of every kind first", bytes_of("\t\r\n\f\v<svg/>"), true},
        {"incomplete xml declaration", bytes_of("<?xm"), false},
        {"empty", {}, false},
        {"other markup", bytes_of("<html></html>"), false},
        {"png signature", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, false},
        {"invalid utf-8 before the tag", bytes_of("\xFF<svg/>"), false},
        {"overlong encoding", bytes_of("\xC0\xA0<svg/>"), false},
        {"character cut at byte 256", bytes_of(cut_character), false},
        {"tag only past byte 256", bytes_of(long_text + "<svg/>"), false},
        {"multi-byte text is still text", bytes_of("\xC3\xA9<svg/>"), false},
    };
    // The rows share one assertion, so the name in the message is what tells which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(is_svg_data(c.bytes), c.svg) << c.name;
}

TEST(SvgData, SvgDataIsDrawnAsVectorsAtLeastAsLargeAsAsked) {
    TestApp t;
    const auto svg = bytes_of(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"4\">"
        "<rect x=\"0\" y=\"0\" width=\"4\" height=\"4\" fill=\"#ff0000\"/>"
        "<rect x=\"4\" y=\"0\" width=\"4\" height=\"4\" fill=\"#0000ff\"/></svg>");
    // With no size given, the picture comes out at the width and height its svg tag states.
    const auto own = decode_image(svg);
    ASSERT_TRUE(own) << own.error().message;
    EXPECT_EQ((*own)->width, 8);
    EXPECT_EQ((*own)->height, 4);

    // The 64 is a lower bound for both sides. Height 4 needs a factor of 16, which makes width 8
    // into 128; a factor of 8 would bring the width to 64 but leave the height at 32.
    const auto large = decode_image(svg, 64);
    ASSERT_TRUE(large) << large.error().message;
    ASSERT_EQ((*large)->width, 128) << "scaled alike on both axes";
    ASSERT_EQ((*large)->height, 64);
    // Rows follow each other without padding, four bytes to a pixel: pixel(96, 32) starts at (32 *
    // 128 + 96) * 4 = 16768. The size is asserted first because this index trusts it.
    const auto pixel = [&](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * (*large)->width + x) * 4;
        return std::vector<int>((*large)->rgba.begin() + at, (*large)->rgba.begin() + at + 4);
    };
    // Each rectangle is 64 pixels wide after scaling, so x 32 and x 96 are their centres, away
    // from the shared edge where colours could blend.
    EXPECT_EQ(pixel(32, 32), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(96, 32), (std::vector<int>{0, 0, 255, 255}));

    const auto broken = decode_image(bytes_of("<svg><rect"));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message, "the image could not be decoded");
    // This markup is well formed, so it is refused for its size alone and must report a different
    // message from the broken one.
    const auto huge = decode_image(
        bytes_of("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"10\"/>"));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().message, "the image is too large");
}

}  // namespace
}  // namespace kui
