/*
 * Holds exact_short_decimal to std::from_chars: a text it accepts must give the same double bit
 * for bit, and a text outside its range or shape must make it return false. Fixed lists cover both
 * sides of that line, and random cells fill in between.
 */
#include "util/short_decimal.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace {

using kelvanor::telemetry::exact_short_decimal;

// The result of from_chars is dropped, so unparsable text gives 0.0 and trailing characters go
// unnoticed. It is a reference only for texts that are numbers from end to end.
double general_parse(const std::string& text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The same bits as the general parser, sign of zero included.
void expect_same_as_general(const std::string& text) {
    double fast = 0.0;
    ASSERT_TRUE(exact_short_decimal(text, fast)) << text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(general_parse(text)))
        << text;
}

TEST(ExactShortDecimal, GivesTheGeneralParsersBitsForPlainDecimals) {
    for (const char* text : {"0", "-0", "0.0", "-0.000", "1", "-1", "1.5", "0.1", "0.3", "12.3456",
                             "9007199254740992", "900719925474099.2", "0.0000000000000000000001",
                             "123456789.123456", "007.50", "4503599627370497"}) {
        expect_same_as_general(text);
    }
}

TEST(ExactShortDecimal, AgreesWithTheGeneralParserOnRandomCells) {
    std::mt19937_64 random(20261230);
    char cell[64];
    int taken = 0;
    const int cells = 200'000;
    for (int i = 0; i < cells; ++i) {
        const int places = static_cast<int>(random() % 12);
        const double value = static_cast<double>(random() % 100'000'000) *
                             (random() % 2 ? -1.0 : 1.0) / static_cast<double>(1 + random() % 997);
        // The longest cell is a sign, 8 digits, a point and 11 places, 21 characters in all, which
        // fits the buffer.
        std::snprintf(cell, sizeof cell, "%.*f", places, value);
        double fast = 0.0;
        if (exact_short_decimal(cell, fast)) {
            expect_same_as_general(cell);
            ++taken;
        }
    }
    // Declined cells are skipped above, so without this floor of 150,000 a parser that declined
    // everything would pass.
    EXPECT_GT(taken, cells * 3 / 4);
}

TEST(ExactShortDecimal, LeavesEveryOtherShapeToTheGeneralParser) {
    // Some of these are valid numbers, such as 1e3 and inf: false means only that the fast path
    // does not take them. 9007199254740993 is 2^53 + 1, which no double holds, while 2^53 itself
    // is accepted above.
    for (const char* text : {"",
                             "-",
                             ".",
                             ".5",
                             "5.",
                             "-.5",
                             "+1",
                             "1e3",
                             "1E3",
                             "inf",
                             "nan",
                             "1.2.3",
                             "1,5",
                             " 1",
                             "1 ",
                             "--1",
                             "0x10",
                             "9007199254740993",
                             "12345678901234567890",
                             "0.00000000000000000000001",
                             "1000000000000000000000",
                             "1-"}) {
        double value = 0.0;
        EXPECT_FALSE(exact_short_decimal(text, value)) << text;
    }
}

}  // namespace
