/*
 * Checks that leading_ascii_digits gives the run of bytes '0' to '9' that a text starts with,
 * leading zeros kept, and an empty result when the first byte is anything else.
 */
#include "telemetry-lib/util/ascii_digits.hpp"

#include <gtest/gtest.h>

namespace {

using kelvanor::telemetry::leading_ascii_digits;

TEST(LeadingAsciiDigits, StopsAtTheFirstByteThatIsNotAnAsciiDigit) {
    struct Case {
        const char* text;
        const char* digits;
    };
    const Case cases[] = {
        {"12: attempt to index nil", "12"},
        {"x12:", ""},
        {"", ""},
        {"0042", "0042"},
        {"\xD9\xA3:", ""},   // ARABIC-INDIC DIGIT THREE
        {"7\xD9\xA3", "7"},  // an ASCII digit, then a non-ASCII one
        {"9 9", "9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(leading_ascii_digits(c.text), c.digits) << c.text;
    }
}

}  // namespace
