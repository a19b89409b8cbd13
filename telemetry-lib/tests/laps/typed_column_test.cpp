// The column of a channel's values at a list of positions: its kind is that of the first value
// present, every other value converted to it, one entry per position.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "telemetry-lib/laps/typed_column.hpp"

namespace kelvanor::telemetry {
namespace {

// Not exactly representable as a double: converted, 2^63 - 1 rounds up to 2^63, which is why a
// float column shows it as 9223372036854775808.0.
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kSmallest = std::numeric_limits<std::int64_t>::min();
// Used as an input only. NaN does not compare equal to itself, so it could not stand in an
// expected list.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// With an empty argument the value is still present and typed Float, so it can decide the kind of
// a column.
TypedValue f(std::optional<double> value) {
    return SampleValue::of_float(value);
}
TypedValue i(std::optional<std::int64_t> value) {
    return SampleValue::of_int(value);
}
// No type and no value: it takes up a slot but is passed over when the kind is chosen.
const TypedValue absent = std::nullopt;

struct FloatCase {
    const char* name;
    std::vector<TypedValue> values;
    std::vector<std::optional<double>> expected;
};

// A float that lacks its own value, followed by integer 7, gives {empty, 7.0}: the type of the
// first entry counts even though it has no number.
TEST(TypedColumn, AFloatFirstGivesAFloatColumnWithIntegersConverted) {
    const std::vector<FloatCase> cases{
        {"float, absent, integer", {f(1.5), absent, i(3)}, {1.5, std::nullopt, 3.0}},
        {"absent before the first float", {absent, f(1.5), i(2)}, {std::nullopt, 1.5, 2.0}},
        {"a float without its own value decides too", {f(std::nullopt), i(7)}, {std::nullopt, 7.0}},
        {"an integer without its own value", {f(0.25), i(std::nullopt)}, {0.25, std::nullopt}},
        {"the largest integer rounds to the nearest double",
         {f(0.0), i(kLargest)},
         {0.0, 9223372036854775808.0}},
    };
    for (const FloatCase& c : cases) {
        const auto column = typed_column(c.values);
        ASSERT_TRUE(column) << c.name;
        EXPECT_EQ(column->kind, ChannelType::Float) << c.name;
        EXPECT_EQ(column->floats, c.expected) << c.name;
        // Only the list that matches the kind is filled, so a reader must look at `kind` before
        // picking one.
        EXPECT_TRUE(column->ints.empty()) << c.name;
    }
}

struct IntCase {
    const char* name;
    std::vector<TypedValue> values;
    std::vector<std::optional<std::int64_t>> expected;
};

// 1e19 lies above 2^63, about 9.22e18, and is clamped to the largest integer. 2^63 itself is one
// too large and is clamped as well. -2^63 is exactly the smallest integer, so it converts without
// loss, while -1e19 is clamped to it.
TEST(TypedColumn, AnIntegerFirstGivesAnIntegerColumnWithFloatsTruncatedAndSaturated) {
    const std::vector<IntCase> cases{
        {"integer, then a float", {i(2), f(2.7)}, {2, 2}},
        {"truncated toward zero, NaN as 0", {i(3), f(2.9), f(-2.9), f(kNan)}, {3, 2, -2, 0}},
        {"saturated at both ends",
         {i(0), f(1e19), f(9223372036854775808.0), f(-1e19), f(-9223372036854775808.0)},
         {0, kLargest, kLargest, kSmallest, kSmallest}},
        {"infinities saturate",
         {i(0), f(std::numeric_limits<double>::infinity()),
          f(-std::numeric_limits<double>::infinity())},
         {0, kLargest, kSmallest}},
        {"absent and missing values keep their slots",
         {absent, i(std::nullopt), f(std::nullopt), i(5)},
         {std::nullopt, std::nullopt, std::nullopt, 5}},
    };
    for (const IntCase& c : cases) {
        const auto column = typed_column(c.values);
        ASSERT_TRUE(column) << c.name;
        EXPECT_EQ(column->kind, ChannelType::Int) << c.name;
        EXPECT_EQ(column->ints, c.expected) << c.name;
        EXPECT_TRUE(column->floats.empty()) << c.name;
    }
}

// An empty list and a list of three absent entries are treated alike: neither offers a type, so
// the caller gets no column, not one with three blanks.
TEST(TypedColumn, NoValueThatIsNotAbsentGivesNoColumn) {
    EXPECT_FALSE(typed_column({}));
    const std::vector<TypedValue> only_absent(3, absent);
    EXPECT_FALSE(typed_column(only_absent));
}

}  // namespace
}  // namespace kelvanor::telemetry
