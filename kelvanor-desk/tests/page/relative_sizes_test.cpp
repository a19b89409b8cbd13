/*
 * Exercises the arithmetic behind the page's layout: lists of relative sizes that are edited in
 * place, a stack of row shares with their kinds, the clean-up of stored weights and the comparison
 * of two layouts. Most tests run a table of named cases and print the case's name on failure. A
 * stack made of plots alone is brought back to a sum of one, while a stack with a widget row may
 * keep another sum.
 */
#include "kelvanor-desk/page/relative_sizes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kelvanor-desk/page/fractional_stack.hpp"

namespace kelvanor::desk {
namespace {

// A length mismatch ends this helper but not the test, so the cases that follow still run. It also
// keeps the loop from reading past the end of `actual`.
void expect_sizes(const std::vector<float>& actual, const std::vector<float>& expected,
                  const std::string& name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << name << " entry " << i;
}

TEST(RelativeSizes, RemovingAnEntryKeepsTheSumOfTheRest) {
    struct Case {
        std::string name;
        std::vector<float> sizes;
        std::size_t index;
        std::vector<float> expected;
    };
    // Taking 0.3 from {0.5, 0.3, 0.2} leaves 0.7, and dividing both by 0.7 gives about 0.714 and
    // 0.286, again one in all. A rest of zero or of infinity gives no usable divisor, so those
    // lists lose the entry and are not scaled.
    const std::vector<Case> cases = {
        {"middle of three", {0.5F, 0.3F, 0.2F}, 1, {0.5F / 0.7F, 0.2F / 0.7F}},
        {"out of range", {0.5F, 0.5F}, 2, {0.5F, 0.5F}},
        {"the last one", {1.0F}, 0, {}},
        {"only zeroes remain", {0.0F, 1.0F}, 1, {0.0F}},
        {"an infinite sum is not scaled",
         {std::numeric_limits<float>::infinity(), 0.2F, 0.3F},
         0,
         {0.2F, 0.3F}},
    };
    // Each case is copied because the function edits its list in place and the table is const.
    for (auto c : cases) {
        remove_relative_size(c.sizes, c.index);
        expect_sizes(c.sizes, c.expected, c.name);
    }
}

TEST(RelativeSizes, InsertingMakesRoomInAFullListAndNormalisesOnRequest) {
    struct Case {
        std::string name;
        std::vector<float> sizes;
        float size;
        std::size_t index;
        bool always;
        bool keep;
        std::vector<float> expected;
    };
    // Adding 0.2 to a full {0.5, 0.5} leaves 0.8 for the old entries, so each becomes 0.4. Adding
    // 1 to {2} makes 3 in all, giving 1/3 and 2/3 unless the list is to be kept. An index past the
    // end, such as 9, appends.
    const std::vector<Case> cases = {
        {"full list shrinks to make room", {0.5F, 0.5F}, 0.2F, 1, false, true, {0.4F, 0.2F, 0.4F}},
        {"room left: nothing shrinks", {0.3F, 0.3F}, 0.2F, 9, false, true, {0.3F, 0.3F, 0.2F}},
        {"overfull list normalised unless kept",
         {2.0F},
         1.0F,
         0,
         false,
         false,
         {1.0F / 3.0F, 2.0F / 3.0F}},
        {"overfull list kept", {2.0F}, 1.0F, 0, false, true, {1.0F, 2.0F}},
        {"always normalised", {0.2F}, 0.2F, 1, true, true, {0.5F, 0.5F}},
        {"empty list", {}, 0.35F, 0, false, false, {0.35F}},
    };
    for (auto c : cases) {
        insert_relative_size(c.sizes, c.size, c.index, c.always, c.keep);
        expect_sizes(c.sizes, c.expected, c.name);
    }
}

TEST(FractionalStack, AStackWithAWidgetRowKeepsItsFreeSpace) {
    FractionalStack plots_only;
    plots_only.set({0.6F, 0.6F}, {RowKind::Plot, RowKind::Plot});
    // The three shares would add up to 0.6 + 0.6 + 0.3 = 1.5; with plots alone they are scaled
    // down to one, and below, with a widget row among them, the 1.5 stays.
    plots_only.insert(2, RowKind::Plot, 0.3F);
    EXPECT_NEAR(plots_only.sum(), 1.0F, 1e-5);

    FractionalStack with_widgets;
    with_widgets.set({0.6F, 0.6F}, {RowKind::Plot, RowKind::Widgets});
    with_widgets.insert(0, RowKind::Plot, 0.3F);
    EXPECT_NEAR(with_widgets.sum(), 1.5F, 1e-5);
    EXPECT_EQ(with_widgets.kinds.front(), RowKind::Plot);

    // Index 2 is the widget row, pushed there by the insert at the front. The plots left hold 0.3
    // and 0.6, which is 0.9, and with no widget row any more they are scaled up to one.
    with_widgets.remove_at(2);
    EXPECT_EQ(with_widgets.kinds.size(), 2U);
    EXPECT_NEAR(with_widgets.sum(), 1.0F, 1e-5);
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

TEST(LayoutWeights, EveryWeightThatIsNotFiniteAndPositiveBecomesATenth) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    EXPECT_EQ(sanitize_layout_weights(std::nullopt, {0.0F, -2.0F, 1.5F, nan, inf}),
              (std::vector<float>{0.1F, 0.1F, 1.5F, 0.1F, 0.1F}));
    // A given first argument leads the result and goes through the same check as the rest; without
    // one the result is as long as the list.
    EXPECT_EQ(sanitize_layout_weights(2.0F, {0.0F, -2.0F, 1.5F, nan, inf}),
              (std::vector<float>{2.0F, 0.1F, 0.1F, 1.5F, 0.1F, 0.1F}));
    // Negative zero is not above zero, so it becomes a tenth, while the smallest denormal is
    // finite and positive and is kept as it is.
    EXPECT_EQ(sanitize_layout_weights(-0.0F, {tiny, -inf}), (std::vector<float>{0.1F, tiny, 0.1F}));
    EXPECT_TRUE(sanitize_layout_weights(std::nullopt, {}).empty());
}

TEST(SameLayout, ItemsMatchInOrderAndSharesMatchExactlyUnlessIgnored) {
    const auto a = application::Uuid::random_v4();
    const auto b = application::Uuid::random_v4();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        std::vector<LayoutEntry> container;
        bool ignore_fractions;
        std::vector<LayoutEntry> other;
        bool same;
    };
    // Shares are compared as floats: 0.0 equals -0.0, NaN does not equal itself, and a single step
    // of `nextafter` is already a difference. With shares ignored those cases match, but the items
    // and their order still count.
    const std::vector<Case> cases = {
        {"equal", {{a, 0.25F}, {b, 0.75F}}, false, {{a, 0.25F}, {b, 0.75F}}, true},
        {"one item fewer", {{a, 0.25F}, {b, 0.75F}}, true, {{a, 0.25F}}, false},
        {"swapped", {{a, 0.5F}, {b, 0.5F}}, true, {{b, 0.5F}, {a, 0.5F}}, false},
        {"zero and negative zero", {{a, 0.0F}}, false, {{a, -0.0F}}, true},
        {"NaN", {{a, nan}}, false, {{a, nan}}, false},
        {"NaN, shares ignored", {{a, nan}}, true, {{a, nan}}, true},
        {"a step apart", {{a, 0.3F}}, false, {{a, std::nextafter(0.3F, 1.0F)}}, false},
        {"a step apart, shares ignored",
         {{a, 0.3F}},
         true,
         {{a, std::nextafter(0.3F, 1.0F)}},
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            same_layout({.entries = c.container, .ignore_fractions = c.ignore_fractions}, c.other),
            c.same)
            << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
