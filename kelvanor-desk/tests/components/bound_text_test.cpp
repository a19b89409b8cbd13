// A range bound as typed: automatic, a finite number or invalid; and the pair of bounds, each
// valid on its own and the minimum strictly below the maximum.
#include "kelvanor-desk/components/settings_form/bound_text.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// The hexadecimal, inf and NaN cases matter because common parsers such as strtod accept them. One
// leading sign is allowed, so "+5" gives 5, while "+-5" and "++5" are invalid.
TEST(BoundText, TypedTextIsAutomaticAFiniteNumberOrInvalid) {
    const struct {
        const char* text;
        // A default BoundText stands for automatic, which is why those rows expect empty braces.
        BoundText bound;
    } cases[] = {
        {"", {}},
        {" auto ", {}},
        {"AUTO", {}},
        {"Auto", {}},
        {"\xC2\xA0\xE3\x80\x80", {}},  // Unicode spaces only
        {"autox", {.kind = BoundKind::invalid}},
        {"0x10", {.kind = BoundKind::invalid}},
        {"inf", {.kind = BoundKind::invalid}},
        {"NaN", {.kind = BoundKind::invalid}},
        {"abc", {.kind = BoundKind::invalid}},
        {"1e3", {.kind = BoundKind::value, .value = 1000.0}},
        {"\xE2\x80\x83-2.5\t", {.kind = BoundKind::value, .value = -2.5}},
        {"+5", {.kind = BoundKind::value, .value = 5.0}},
        {"-5", {.kind = BoundKind::value, .value = -5.0}},
        {" 5 ", {.kind = BoundKind::value, .value = 5.0}},
        {"+-5", {.kind = BoundKind::invalid}},
        {"++5", {.kind = BoundKind::invalid}},
        {"+", {.kind = BoundKind::invalid}},
    };
    // The quotes make blank or padded texts visible in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(classify_bound_text(c.text), c.bound) << '"' << c.text << '"';
}

// Order is judged when both sides are numbers, and a breach marks both: "2" with "1" fails twice,
// as does "5" with "5". With "abc" and "3" only the minimum is marked.
TEST(BoundText, BoundsMustStandAloneAndInOrder) {
    const struct {
        const char *minimum, *maximum;
        // When set, zero and negative numbers are invalid too; an automatic bound stays valid.
        bool positive_only;
        BoundValidity valid;
    } cases[] = {
        {"5", "5", false, {.minimum = false, .maximum = false}},
        {"5", "", false, {.minimum = true, .maximum = true}},
        {"1", "auto", false, {.minimum = true, .maximum = true}},
        {"0", "", true, {.minimum = false, .maximum = true}},
        {"-1", "", true, {.minimum = false, .maximum = true}},
        {"abc", "3", false, {.minimum = false, .maximum = true}},
        {"4", "xyz", false, {.minimum = true, .maximum = false}},
        {"2", "1", false, {.minimum = false, .maximum = false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_range_bounds(c.minimum, c.maximum, c.positive_only), c.valid)
            << c.minimum << " .. " << c.maximum;
}

}  // namespace
}  // namespace kelvanor::desk
