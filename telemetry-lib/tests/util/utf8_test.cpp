#include "telemetry-lib/util/utf8.hpp"

#include <gtest/gtest.h>

namespace kelvanor::telemetry::utf8 {
namespace {

TEST(Utf8, ValidityOfSequences) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9", true},           // é
        {"\xE2\x82\xAC", true},       // €
        {"\xF0\x9F\x8F\x81", true},   // chequered flag
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE2\x82", false},          // truncated
        {"\x80", false},              // lone continuation
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_valid(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, LossyRepair) {
    EXPECT_EQ(to_valid_lossy("a\x80z"), "a\xEF\xBF\xBDz");
}

TEST(Utf8, CodePointsEncodeAtEveryLengthBoundary) {
    std::string out;
    for (const char32_t c : {0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu})
        append_code_point(out, c);
    EXPECT_EQ(out,
              "\x7F"
              "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
}

TEST(Utf8, BlankTextHoldsOnlyWhiteSpaceCharacters) {
    EXPECT_TRUE(is_blank(""));
    EXPECT_TRUE(
        is_blank(" \t\r\n\xc2\x85\xc2\xa0\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xa9"
                 "\xe2\x81\x9f\xe3\x80\x80"));
    EXPECT_FALSE(is_blank(" a "));
    EXPECT_FALSE(is_blank("\xe2\x80\x8b"));  // zero width space has no White_Space property
    EXPECT_FALSE(is_blank("\xe3\x80"));      // truncated
    EXPECT_FALSE(is_blank("\x80"));          // lone continuation
    EXPECT_FALSE(is_blank("\xc2 "));         // a lead byte before a space is no no-break space
    EXPECT_FALSE(is_blank("\xe0\x80\xa0"));  // an overlong space
    EXPECT_FALSE(is_blank("\xc0\xa0"));      // an overlong space of two bytes
}

TEST(Utf8, WhiteSpaceCollapsesToOneSpaceBetweenWords) {
    struct Case {
        std::string text;
        std::string collapsed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\xc2\xa0 ", ""},
        {"\xe3\x80\x80"
         "a\xc2\xa0\xc2\xa0"
         "b \u2028"
         "c\n",
         "a b c"},
        {"a\xe2\x80\x8b"
         "b",
         "a\xe2\x80\x8b"
         "b"},                   // zero width space is no white space
        {"a\xc2 b", "a\xc2 b"},  // an ill-formed byte stays, the space after it too
        {"a\x80\xc2\xa0"
         "b",
         "a\x80 b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(collapse_white_space(c.text), c.collapsed) << c.text;
}

}  // namespace
}  // namespace kelvanor::telemetry::utf8
