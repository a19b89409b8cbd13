/*
 * Checks which rows decimate_for_plot keeps when a column has more rows than the point budget. The
 * first test compares hand-worked row lists, the second rebuilds the choice of bucket extremes
 * with a plain loop, and the third covers refused calls. The tests build their column with
 * samples_of and pass it on as a DisplayRows view, so the fixture has to outlive the call.
 */
#include "kelvanor-analysis-core/series/display_sampling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kelvanor::analysis {
namespace {

// A float column of the values at times 0, 1, 2, ... (kept alive for the test).
struct Fixture {
    std::vector<double> times;
    telemetry::ChannelValues column;
    // The returned rows hold a pointer to this object's column, so call this on a named Fixture
    // and not on a temporary that dies before the rows are read.
    DisplayRows rows() const { return {times, &column, 0}; }
};

Fixture samples_of(const std::vector<std::optional<double>>& values) {
    Fixture fixture{{}, telemetry::ChannelValues::from_optional_floats(values)};
    // Each time equals its row number, so the row lists in the tests can be read as times too. A
    // nullopt still takes up a row and a time.
    for (std::size_t i = 0; i < values.size(); ++i) {
        fixture.times.push_back(static_cast<double>(i));
    }
    return fixture;
}

TEST(DisplaySampling, KeepsEndsEdgesBreaksAndBucketExtremes) {
    struct Case {
        std::string name;
        std::vector<std::optional<double>> values;
        std::vector<std::uint64_t> breaks;
        bool stepped;
        std::uint64_t budget;
        std::vector<std::uint64_t> kept;
    };
    // With budget 4 the two ends leave room for one low and high pair: in 5, 9, 1, 4, 7, 3, 2, 8
    // these are row 2 (value 1) and row 1 (value 9). In the small-budget gap case the ends plus
    // rows 1, 2 and 3 around the gap already use all 5 points.
    const std::vector<Case> cases = {
        {"fits the budget", {1, 2, 3}, {}, false, 3, {0, 1, 2}},
        {"ends and extremes", {5, 9, 1, 4, 7, 3, 2, 8}, {}, false, 4, {0, 1, 2, 7}},
        {"gap edges", {1, 2, std::nullopt, std::nullopt, 3, 4}, {}, false, 6, {0, 1, 2, 3, 4, 5}},
        {"gap edges under a small budget",
         {1, 2, std::nullopt, 2, 3, 4, 5, 6},
         {},
         false,
         5,
         {0, 1, 2, 3, 7}},
        {"steps of a stepped channel", {1, 1, 1, 2, 2, 2, 2, 2}, {}, true, 4, {0, 2, 3, 7}},
        {"a break row keeps both sides", {1, 1, 1, 1, 1, 1, 1, 1}, {4}, false, 4, {0, 3, 4, 7}},
        {"a break at the first row keeps it alone", {1, 1, 1, 1, 1, 1}, {0}, false, 2, {0, 5}},
    };
    for (const Case& c : cases) {
        const Fixture fixture = samples_of(c.values);
        auto kept = decimate_for_plot(fixture.rows(), c.breaks, c.stepped, c.budget);
        ASSERT_TRUE(kept) << c.name << ": " << kept.error();
        EXPECT_EQ(*kept, c.kept) << c.name;
    }
}

// Each bucket keeps the first row of its lowest value and the first of its
// highest, ties and signed zeros included, whatever its length.
TEST(DisplaySampling, BucketExtremesAreTheFirstRowsOfTheirValues) {
    std::vector<std::optional<double>> values;
    for (std::uint64_t i = 0; i < 1009; ++i) {
        // 7919 leaves 2 when divided by 13, so the values repeat after 13 rows and long buckets
        // hold many ties. Zeros on odd rows become -0.0, which compares equal to 0.0.
        const double value = static_cast<double>((i * 7919) % 13) - 6.0;
        values.push_back(value == 0.0 && i % 2 == 1 ? -0.0 : value);
    }
    const Fixture fixture = samples_of(values);
    // None of the counts above 1 divides 1009, so bucket lengths differ by one row. 503 buckets
    // give a budget of 1008, one short of the row count, so rows still have to be dropped.
    for (const std::uint64_t buckets : {1, 3, 7, 50, 200, 503}) {
        std::vector<std::uint64_t> expected = {0, values.size() - 1};
        for (std::uint64_t g = 0; g < buckets; ++g) {
            const std::uint64_t from = values.size() * g / buckets;
            const std::uint64_t to = values.size() * (g + 1) / buckets;
            std::uint64_t lowest = from;
            std::uint64_t highest = from;
            for (std::uint64_t row = from + 1; row < to; ++row) {
                // The strict comparison leaves the earlier row in place on a tie.
                lowest = *values[row] < *values[lowest] ? row : lowest;
                highest = *values[row] > *values[highest] ? row : highest;
            }
            expected.push_back(lowest);
            expected.push_back(highest);
        }
        std::sort(expected.begin(), expected.end());
        // A row can be chosen twice: row 0 is an end and, with value -6, also the lowest of the
        // first bucket.
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        const auto kept = decimate_for_plot(fixture.rows(), {}, false, 2 + 2 * buckets);
        ASSERT_TRUE(kept) << kept.error();
        EXPECT_EQ(*kept, expected) << buckets << " buckets";
    }
}

TEST(DisplaySampling, RefusesSmallBudgetsNonFiniteSamplesAndTooManyEdges) {
    const Fixture two = samples_of({1, 2});
    EXPECT_EQ(decimate_for_plot(two.rows(), {}, false, 1).error(),
              "A plot needs a budget of at least two points.");
    const Fixture infinite = samples_of({1, INFINITY});
    EXPECT_EQ(decimate_for_plot(infinite.rows(), {}, false, 4).error(),
              "Display samples must have finite coordinates and values.");
    const Fixture stepping = samples_of({1, 2, 1, 2, 1, 2});
    EXPECT_EQ(decimate_for_plot(stepping.rows(), {}, true, 3).error(),
              "More than 3 points are needed to preserve gaps and discrete changes. Increase the "
              "budget or narrow the range.");
}

}  // namespace
}  // namespace kelvanor::analysis
