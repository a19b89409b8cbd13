#include "kelvanor-desk-model/math_channels/builder_name.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(BuilderName, KeepsLettersAndDigitsOfAnyScript) {
    EXPECT_EQ(builder_name_chars("lap time (s)"), "lap-time--s-");
    EXPECT_EQ(builder_name("Lap Time (s)"), "lap-time-s");
    EXPECT_EQ(builder_name("\xC3\x96lw\xC3\xA4rme 2"), "\xC3\xB6lw\xC3\xA4rme-2");
    EXPECT_EQ(builder_name("%/* !"), "");
}

// Unicode's alphabetic characters include marks that are no letters of their own: the vowel
// sign of "\u0917\u0924\u093F" and the circled letters stay, as letter numbers and other
// numbers do.
TEST(BuilderName, KeepsTheMarksAndSymbolsThatUnicodeCountsAsAlphabetic) {
    struct Case {
        const char* name;
        const char* chars;
        const char* kept;
    };
    const Case cases[] = {
        {"Devanagari vowel sign", "\u0917\u0924\u093F", "\u0917\u0924\u093F"},
        {"Tamil vowel sign", "\u0BA8\u0BC0\u0BB0\u0BCD", "\u0BA8\u0BC0\u0BB0-"},
        {"circled letter", "\u24D0 1", "\u24D0-1"},
        {"roman numeral and fraction", "\u2163\u00BD", "\u2163\u00BD"},
        {"no-break and ideographic space", "a\u00A0b\u3000c", "a-b-c"},
        {"combining accent", "e\u0301", "e-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(builder_name_chars(c.chars), c.kept) << c.name;
    EXPECT_EQ(builder_name("\u0917\u0924\u093F (m/s)"), "\u0917\u0924\u093F-m-s");
}

}  // namespace
}  // namespace kelvanor::desk
