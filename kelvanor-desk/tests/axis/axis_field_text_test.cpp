/*
 * Compares two ways of writing an axis number into a text field: rounded to six decimals, or exact
 * enough to read back as the same double. A missing value gives an empty text in both.
 */
#include "kelvanor-desk/axis/axis_field_text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvanor::desk {
namespace {

TEST(AxisFieldText, SixDecimalsWithoutTrailingZerosAndNoMinusZero) {
    struct Case {
        std::optional<double> value;
        const char* text;
    };
    const std::vector<Case> cases = {
        {2.5, "2.5"},
        {3.0, "3"},
        {-0.0, "0"},
        {-0.0000001, "0"},
        {0.1234567, "0.123457"},
        {-12.75, "-12.75"},
        {1500.0, "1500"},
        {0.0000004, "0"},
        {std::nullopt, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(axis_field_text(c.value), c.text) << (c.value ? *c.value : -999);
}

TEST(AxisFieldText, AGridStepIsItsShortestExactDecimalWithoutExponent) {
    struct Case {
        std::optional<double> step;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0.5, "0.5"},
        {10.0, "10"},
        {0.0000001, "0.0000001"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1000000000000000000000"},
        {std::nullopt, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(axis_step_text(c.step), c.text) << (c.step ? *c.step : -999);
}

}  // namespace
}  // namespace kelvanor::desk
