/*
 * Compares what append_utf8 adds to a non-empty string with bytes written out by hand.
 */
#include "kelvanor-base/utf8_encoder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvanor::base {
namespace {

// The first and last code point of each encoded length.
TEST(Utf8Encoder, EachLengthStartsAndEndsWhereUtf8SaysItDoes) {
    struct Case {
        char32_t code_point;
        std::string bytes;
    };
    // U+0000 uses the count constructor because a string built from "\0" alone would be empty.
    const Case cases[] = {
        {0x00, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F3C1, "\xF0\x9F\x8F\x81"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        // Starting from "a" makes an encoder that replaces the string, not appending to it, fail.
        std::string out = "a";
        append_utf8(out, c.code_point);
        EXPECT_EQ(out, "a" + c.bytes) << std::hex << static_cast<unsigned>(c.code_point);
    }
}

}  // namespace
}  // namespace kelvanor::base
